/*
 * Turns the XML answer of a batch download into a list of paths with their decoded bytes. Pieces
 * of the answer go through one expat parser, whose callbacks keep the current entry's path, Base64
 * decoder, counts and nesting depth in the parser object. When the outermost ThumbnailRespond
 * closes, that state becomes a result or a set of log lines and is cleared for the next entry.
 * Pieces must come in order; the first parse error is final, though entries completed before it
 * stay in the results.
 */
#include "library/BatchImageDataParser.h"
#include "document/ExpatFeed.h"
#include "platform/DiagnosticLog.h"
#include "platform/Utf8Text.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

namespace {

// Element names arrive as "namespace URI" + separator + "local name", or the
// local name alone; only the local name counts, whatever the prefix.
constexpr XML_Char namespaceSeparator = '\x01';

// A name without a separator has no namespace and is returned whole. The view points into expat's
// own string, so it must not be kept after the callback.
QByteArrayView localName(const XML_Char* name)
{
    const char* local = std::strrchr(name, namespaceSeparator);
    return QByteArrayView(local ? local + 1 : name);
}

} // namespace

// Read with expat straight from the answer's bytes: the Base64 text of an
// entry is gathered as it comes and decoded once, with no conversion to
// UTF-16 on the way (an answer of 500 designs is several megabytes).
struct BatchImageDataParser::Handlers {
    static void XMLCALL start(void* data, const XML_Char* qualifiedName, const XML_Char**)
    {
        auto* p = static_cast<BatchImageDataParser*>(data);
        const QByteArrayView name = localName(qualifiedName);
        if (name == "ThumbnailRespond") {
            // Only the outermost element begins an entry. A nested one just raises the depth, so
            // its Path and Data count towards the outer entry: with one of each in both, the
            // counts reach 2 and the entry is dropped.
            if (p->respondDepth_ == 0) {
                p->currentPath_.reset();
                p->hasData_ = false;
                p->pathCount_ = 0;
                p->dataCount_ = 0;
            }
            ++p->respondDepth_;
        } else if (p->respondDepth_ > 0 && name == "Path") {
            p->isInPath_ = true;
            // An empty string rather than no value: it marks that a Path was begun, and
            // characters() appends to it.
            p->currentPath_ = QString();
            ++p->pathCount_;
        } else if (p->respondDepth_ > 0 && name == "Data") {
            p->isInData_ = true;
            p->hasData_ = true;
            p->data_.reset();
            ++p->dataCount_;
            // Megabytes of Base64 are read here rather than scanned by expat.
            p->expatFeed_->startTag();
        }
    }

    static void XMLCALL end(void* data, const XML_Char* qualifiedName)
    {
        auto* p = static_cast<BatchImageDataParser*>(data);
        const QByteArrayView name = localName(qualifiedName);
        if (name == "Path") {
            p->isInPath_ = false;
        } else if (name == "Data") {
            p->isInData_ = false;
        } else if (name == "ThumbnailRespond" && p->respondDepth_ > 0) {
            // With one ThumbnailRespond inside another the depth runs 1, 2, 1, 0, so the entry is
            // finished once, at 0.
            if (--p->respondDepth_ == 0)
                p->finishEntry();
        }
    }

    // Expat never splits a character across two calls.
    static void XMLCALL characters(void* data, const XML_Char* text, int length)
    {
        // Expat may deliver one text in several calls, so both branches append instead of
        // assigning.
        auto* p = static_cast<BatchImageDataParser*>(data);
        if (p->isInPath_) {
            if (p->currentPath_)
                p->currentPath_->append(Utf8Text::decode(QByteArrayView(text, length)));
        } else if (p->isInData_) {
            if (p->hasData_)
                p->data_.append(text, length);
        }
    }

    // A Data text read past expat: found and decoded in one pass.
    static qsizetype run(void* data, const char* text, qsizetype length)
    {
        auto* p = static_cast<BatchImageDataParser*>(data);
        // Outside a Data element of an entry the run is only measured, and the decoder's state
        // stays as it was.
        if (p->isInData_ && p->hasData_)
            return p->data_.appendRun(text, length);
        return Base64Decoder::runLength(text, length);
    }
};

BatchImageDataParser::BatchImageDataParser() = default;

BatchImageDataParser::~BatchImageDataParser()
{
    if (parser_)
        XML_ParserFree(static_cast<XML_Parser>(parser_));
}

bool BatchImageDataParser::parse(const QByteArray& body)
{
    return feed(body) && finish();
}

bool BatchImageDataParser::feed(QByteArrayView piece)
{
    return feed(piece, false);
}

bool BatchImageDataParser::finish()
{
    return feed({}, true);
}

bool BatchImageDataParser::feed(QByteArrayView piece, bool last)
{
    if (failed_)
        return false;
    // Made by the first piece and kept for the later ones, since expat's state between pieces
    // lives in it. The callbacks get `this` as a raw pointer, so the object must stay at its
    // address.
    if (!parser_) {
        XML_Parser made = XML_ParserCreateNS(nullptr, namespaceSeparator);
        if (!made) {
            failed_ = true;
            errorString_ = QStringLiteral("Out of memory");
            DiagnosticLog::line(QStringLiteral("❌ BatchImageDataParser: Parse error: ") + errorString_);
            return false;
        }
        XML_SetUserData(made, this);
        XML_SetElementHandler(made, Handlers::start, Handlers::end);
        XML_SetCharacterDataHandler(made, Handlers::characters);
        XML_SetParamEntityParsing(made, XML_PARAM_ENTITY_PARSING_NEVER);
        parser_ = made;
        expatFeed_ = std::make_unique<ExpatFeed>(made, Handlers::characters, this, Handlers::run);
    }
    auto* parser = static_cast<XML_Parser>(parser_);

    if (expatFeed_->parse(piece.data(), piece.size(), last))
        return true;
    // Makes each later feed() or finish() return at the check above, so the error is logged once
    // and its text is kept.
    failed_ = true;
    errorString_ = QStringLiteral("%1 (line %2, column %3)")
                       .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))))
                       .arg(expatFeed_->line())
                       .arg(expatFeed_->column() + 1);
    DiagnosticLog::line(QStringLiteral("❌ BatchImageDataParser: Parse error: ") + errorString_);
    return false;
}

void BatchImageDataParser::finishEntry()
{
    std::optional<QByteArray> decoded;
    // One Path and one Data per entry; anything else is ambiguous and dropped.
    // Strict Base64: any byte outside the alphabet and its padding (line
    // breaks and spaces included) fails.
    if (currentPath_ && hasData_ && pathCount_ == 1 && dataCount_ == 1)
        decoded = data_.take();
    // A Data element without text decodes successfully to no bytes, so emptiness needs its own
    // test.
    if (decoded && !decoded->isEmpty()) {
        results_.append({*currentPath_, std::move(*decoded)});
    } else {
        const QString fileName = currentPath_ ? currentPath_->section(QLatin1Char('/'), -1) : QStringLiteral("unknown");
        DiagnosticLog::line(QStringLiteral("📡 BatchImageDataParser: ❌ FAILED TO DECODE: '") + fileName + QLatin1Char('\''));
        DiagnosticLog::line(QStringLiteral("📡 BatchImageDataParser: ❌ Path: '") + currentPath_.value_or(QStringLiteral("nil"))
                + QLatin1Char('\''));
        DiagnosticLog::line(QStringLiteral("📡 BatchImageDataParser: ❌ Data string length: ")
                + QString::number(hasData_ ? data_.textLength() : 0));
        DiagnosticLog::line(QStringLiteral("📡 BatchImageDataParser: ❌ Data string preview: '")
                + (hasData_ ? QString::fromUtf8(data_.textStart()).left(50) : QStringLiteral("nil")) + QLatin1Char('\''));
        if (hasData_ && data_.textLength() == 0)
            DiagnosticLog::line(QStringLiteral("📡 BatchImageDataParser: ❌ Server returned EMPTY data for this path!"));
    }
    currentPath_.reset();
    hasData_ = false;
    pathCount_ = 0;
    dataCount_ = 0;
}

QString BatchImageDataParser::detectImageFormat(const QByteArray& bytes)
{
    if (bytes.size() < 8)
        return QStringLiteral("UNKNOWN (too small)");
    // Sixteen bytes encode to 22 characters and two of padding, and the PNG prefix below has 22
    // characters. Data of 8 to 15 bytes is therefore never reported as PNG.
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
    // The cast keeps bytes from 0x80 up positive. Each byte takes two digits, so 10 is written as
    // "0A".
    for (char c : head)
        hex << QStringLiteral("%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("UNKNOWN (header: ") + b64.left(20) + QStringLiteral("... | hex: ") + hex.join(QLatin1Char(' '))
        + QLatin1Char(')');
}
