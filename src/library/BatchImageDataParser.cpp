#include "library/BatchImageDataParser.h"
#include "platform/DiagnosticLog.h"

#include <QXmlStreamReader>

#include <cstdio>

namespace {

// Strict Base64: any character outside the alphabet and its padding (line
// breaks and spaces included) fails.
std::optional<QByteArray> decodeStrictBase64(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding
                                                                      | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace

bool BatchImageDataParser::parse(const QByteArray& body)
{
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const auto name = xml.name();
            if (name == u"ThumbnailRespond") {
                if (respondDepth_ == 0) {
                    currentPath_.reset();
                    currentData_.reset();
                    pathCount_ = 0;
                    dataCount_ = 0;
                }
                ++respondDepth_;
            } else if (respondDepth_ > 0 && name == u"Path") {
                isInPath_ = true;
                currentPath_ = QString();
                ++pathCount_;
            } else if (respondDepth_ > 0 && name == u"Data") {
                isInData_ = true;
                currentData_ = QString();
                ++dataCount_;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (isInPath_) {
                if (currentPath_)
                    currentPath_->append(xml.text());
            } else if (isInData_) {
                if (currentData_)
                    currentData_->append(xml.text());
            }
            break;
        case QXmlStreamReader::EndElement: {
            const auto name = xml.name();
            if (name == u"Path") {
                isInPath_ = false;
            } else if (name == u"Data") {
                isInData_ = false;
            } else if (name == u"ThumbnailRespond" && respondDepth_ > 0) {
                if (--respondDepth_ == 0)
                    finishEntry();
            }
            break;
        }
        default:
            break;
        }
    }
    if (xml.hasError()) {
        errorString_ = xml.errorString();
        DiagnosticLog::line(QStringLiteral("❌ BatchImageDataParser: Parse error: ") + errorString_);
        return false;
    }
    return true;
}

void BatchImageDataParser::finishEntry()
{
    std::optional<QByteArray> decoded;
    // One Path and one Data per entry; anything else is ambiguous and dropped.
    if (currentPath_ && currentData_ && pathCount_ == 1 && dataCount_ == 1)
        decoded = decodeStrictBase64(*currentData_);
    if (decoded && !decoded->isEmpty()) {
        results_.append({*currentPath_, *decoded});
    } else {
        const QString fileName = currentPath_ ? currentPath_->section(QLatin1Char('/'), -1) : QStringLiteral("unknown");
        DiagnosticLog::line(QStringLiteral("📡 BatchImageDataParser: ❌ FAILED TO DECODE: '") + fileName + QLatin1Char('\''));
        DiagnosticLog::line(QStringLiteral("📡 BatchImageDataParser: ❌ Path: '") + currentPath_.value_or(QStringLiteral("nil"))
                + QLatin1Char('\''));
        DiagnosticLog::line(QStringLiteral("📡 BatchImageDataParser: ❌ Data string length: ")
                + QString::number(currentData_ ? currentData_->size() : 0));
        DiagnosticLog::line(QStringLiteral("📡 BatchImageDataParser: ❌ Data string preview: '")
                + (currentData_ ? currentData_->left(50) : QStringLiteral("nil")) + QLatin1Char('\''));
        if (currentData_ && currentData_->isEmpty())
            DiagnosticLog::line(QStringLiteral("📡 BatchImageDataParser: ❌ Server returned EMPTY data for this path!"));
    }
    currentPath_.reset();
    currentData_.reset();
    pathCount_ = 0;
    dataCount_ = 0;
}

QString BatchImageDataParser::detectImageFormat(const QByteArray& bytes)
{
    if (bytes.size() < 8)
        return QStringLiteral("UNKNOWN (too small)");
    const QByteArray head = bytes.left(16);
    const QString b64 = QString::fromLatin1(head.toBase64());
    if (b64.startsWith(u"iVBORw0KGgoAAAANSUhEUg"))
        return QStringLiteral("PNG");
    if (b64.startsWith(u"JVBERi0xLjUN"))
        return QStringLiteral("PDF");
    if (b64.startsWith(u"/9j/4AAQSkZJRgABAQAAkACQ") || b64.startsWith(u"/9j/4AAQSkZJRgABAQAA")
        || b64.startsWith(u"/9j/4AAQSkZJRgAB"))
        return QStringLiteral("JPEG");
    QStringList hex;
    for (char c : head)
        hex << QStringLiteral("%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("UNKNOWN (header: ") + b64.left(20) + QStringLiteral("... | hex: ") + hex.join(QLatin1Char(' '))
        + QLatin1Char(')');
}
