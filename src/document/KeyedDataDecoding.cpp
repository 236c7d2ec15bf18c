#include "document/KeyedDataDecoding.h"

#include "document/DesignLimits.h"
#include "platform/KeyedArchive.h"
#include "platform/DiagnosticLog.h"

#include <QTextBoundaryFinder>

#include <cstdio>

namespace KeyedDataDecoding {

namespace {

// Lengths in log lines count user-perceived characters too ("\r\n" is one).
qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// The lines say how much text there is, never what it says: the words of a
// design stay out of every log a user might paste somewhere.
QString measure(const std::optional<RichText>& text)
{
    return text ? QString::number(characterCount(text->plainText())) + QStringLiteral(" characters")
                : QStringLiteral("nil");
}

// Strict standard Base64: padded, nothing outside the alphabet.
std::optional<QByteArray> fromBase64(const QString& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool inAlphabet = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
            || u == '/' || u == '=';
        if (!inAlphabet)
            return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

// Text that was stored as words rather than as an archive: everything before
// a printed attribute block ("\n{" or "{"), in the default attributes.
std::optional<RichText> fallbackText(const QString& raw)
{
    if (raw.contains(QLatin1Char('/')) || raw.contains(QLatin1Char('+')) || raw.contains(QLatin1Char('=')))
        return std::nullopt;
    qsizetype end = raw.indexOf(QLatin1String("\n{"));
    if (end < 0)
        end = raw.indexOf(QLatin1Char('{'));
    const QString text = (end < 0 ? raw : raw.left(end)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    RichText richText(text, RichText::defaultAttributes());
    if (DiagnosticLog::enabled())
        DiagnosticLog::line(QStringLiteral("🔄 TEXT DEBUG: Created fallback text: ") + measure(richText));
    return richText;
}

} // namespace

KeyedArchive::Limits siteTextLimits()
{
    // Room for the largest text a design may hold (DesignLimits), spelt in
    // UTF-16, with its most runs and formattings, each formatting with every
    // attribute set: what the writer makes of any text it writes.
    using namespace DesignLimits;
    KeyedArchive::Limits limits;
    limits.plist.maxBytes = 2 * maximumTextLength + 16 * maximumTextRuns + 1024 * maximumTextStyles + (1 << 20);
    limits.plist.maxObjects = uint64_t(16 * maximumTextStyles + 4096);
    limits.plist.maxTreeNodes = uint64_t(128 * maximumTextStyles + 16384);
    limits.plist.maxTreeBytes = uint64_t(limits.plist.maxBytes) + uint64_t(4096 * maximumTextStyles);
    limits.maxWork = int(4 * maximumTextRuns + 128 * maximumTextStyles + 16384);
    limits.maxRuns = int(maximumTextRuns);
    return limits;
}

std::optional<RichText> decodeSiteText(const std::optional<QString>& rawBase64, const QString& siteName)
{
    if (!rawBase64 || rawBase64->isEmpty()) {
        // Most sites carry no text: the line is made only when it is read.
        if (DiagnosticLog::enabled())
            DiagnosticLog::line(QStringLiteral("🔍 TEXT DEBUG: No rawKeyedDataBase64 for site ") + siteName);
        return std::nullopt;
    }
    const QString& raw = *rawBase64;
    // Counting characters for the lines costs more than decoding a short
    // text; it is skipped when nobody reads them.
    const bool logging = DiagnosticLog::enabled();
    if (logging) {
        DiagnosticLog::line(QStringLiteral("🔍 TEXT DEBUG: Processing text site ") + siteName);
        DiagnosticLog::line(QStringLiteral("🔍 TEXT DEBUG: Raw keyedData length: ") + QString::number(characterCount(raw)));
    }

    const std::optional<QByteArray> bytes = fromBase64(raw.trimmed());
    if (!bytes)
        return fallbackText(raw);
    DiagnosticLog::line(QStringLiteral("🔍 TEXT DEBUG: Base64 data size: ") + QString::number(bytes->size()) + QStringLiteral(" bytes"));

    const KeyedArchive::DecodeResult legacy = KeyedArchive::decode(*bytes, siteTextLimits());
    if (legacy.opened) {
        if (logging)
            DiagnosticLog::line(QStringLiteral("✅ TEXT DEBUG: Successfully decoded keyedData: ") + measure(legacy.richText));
        if (legacy.richText)
            return legacy.richText;
        return fallbackText(raw);
    }
    DiagnosticLog::line(QStringLiteral("❌ TEXT DEBUG: Legacy unarchiver failed: ") + legacy.error);

    // The one-call decode restricted to attributed strings; with our reader
    // it reaches the same verdict, but the order of attempts is kept.
    const KeyedArchive::DecodeResult modern = KeyedArchive::decode(*bytes, siteTextLimits());
    if (!modern.richText) {
        DiagnosticLog::line(QStringLiteral("❌ TEXT DEBUG: Modern unarchiver failed: ") + modern.error);
        return fallbackText(raw);
    }
    if (logging)
        DiagnosticLog::line(QStringLiteral("✅ TEXT DEBUG: Modern unarchiver succeeded: ") + measure(modern.richText));
    if (modern.richText)
        return modern.richText;
    return fallbackText(raw);
}

QString encodeSiteText(const RichText& text)
{
    const QByteArray archive = KeyedArchive::encode(text);
    return archive.isEmpty() ? QString() : QString::fromLatin1(archive.toBase64());
}

} // namespace KeyedDataDecoding
