#include "library/DesignClassifier.h"

#include "document/CardType.h"
#include "document/DrawablePages.h"
#include "document/ProjectType.h"
#include "document/QMRFFile.h"

#include <QStringDecoder>

#include <atomic>

namespace {

const QString angleOpen = QStringLiteral("<AngleRange>");
const QString angleClose = QStringLiteral("</AngleRange>");
const QString searchKey = QStringLiteral("<key>searchText</key>");
const QString stringOpen = QStringLiteral("<string>");
const QString stringClose = QStringLiteral("</string>");

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

std::atomic<qint64> readCount{0};

void countRead() { readCount.fetch_add(1, std::memory_order_relaxed); }

// The value of a run of digits and points as a standard decimal parse reads
// it: one point at most and at least one digit.
std::optional<double> plainDecimal(QStringView digits)
{
    int points = 0;
    int digitCount = 0;
    for (QChar c : digits) {
        if (c == u'.')
            ++points;
        else
            ++digitCount;
    }
    if (points > 1 || digitCount == 0)
        return std::nullopt;
    bool ok = false;
    const double value = digits.toString().toDouble(&ok);
    if (!ok) {
        // "5." and ".5" are plain decimals too.
        QString padded = digits.toString();
        if (padded.startsWith(u'.'))
            padded.prepend(u'0');
        if (padded.endsWith(u'.'))
            padded.append(u'0');
        const double again = padded.toDouble(&ok);
        return ok ? std::optional<double>(again) : std::nullopt;
    }
    return value;
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character of a reference body such as "#38" or "#x26"; none when it is
// not a well-formed reference to a character XML allows.
std::optional<char32_t> characterReference(QStringView body)
{
    if (body.size() < 2 || body[0] != u'#')
        return std::nullopt;
    const bool hex = body[1] == u'x';
    const QStringView digits = body.mid(hex ? 2 : 1);
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    char32_t value = 0;
    for (QChar c : digits) {
        int d;
        if (isDigit(c))
            d = c.unicode() - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            d = c.unicode() - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            d = c.unicode() - u'A' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + char32_t(d);
    }
    if (!isXmlChar(value))
        return std::nullopt;
    return value;
}

} // namespace

DesignClassification DesignClassifier::classify(const QByteArray& documentBytes)
{
    countRead();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(documentBytes);
    if (decoder.hasError())
        return {};
    return {hasArcText(text), searchText(text), kindText(text)};
}

namespace {

// The text of the first <name>…</name>, or none.
std::optional<QString> elementText(const QString& text, QLatin1StringView name)
{
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(QLatin1String("</") + name + QLatin1Char('>'), from);
    if (end < 0)
        return std::nullopt;
    return text.mid(from, end - from).trimmed();
}

// "PhotoGreetingCard" as it reads: "Photo Greeting Card".
QString spacedWords(const QString& raw)
{
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (i > 0 && raw[i].isUpper() && raw[i - 1].isLower())
            out += QLatin1Char(' ');
        out += raw[i];
    }
    return out;
}

} // namespace

std::optional<QString> DesignClassifier::kindText(const QString& documentText)
{
    const std::optional<QString> raw = elementText(documentText, QLatin1StringView("ProjectType"));
    return kindTextOf(raw ? std::optional<QString>(decodeXmlEntities(*raw)) : std::nullopt,
                      elementText(documentText, QLatin1StringView("CardType")));
}

// From the project type's text (references resolved) and the card type's.
std::optional<QString> DesignClassifier::kindTextOf(const std::optional<QString>& projectText,
                                                    const std::optional<QString>& card)
{
    const std::optional<ProjectType> project = projectText ? ProjectTypes::fromRawValue(*projectText) : std::nullopt;
    if (!project)
        return std::nullopt;
    QStringList words{spacedWords(ProjectTypes::rawValue(*project))};
    if (ProjectTypes::isFoldedCard(*project)) {
        // Four pages print on two sheets folded once or on one folded twice.
        words << QStringLiteral("folded card single fold half fold quarter fold");
        bool known = false;
        const int number = card ? card->toInt(&known) : 0;
        const std::optional<CardType> type = known ? CardTypes::fromRawValue(number) : std::nullopt;
        if (type == CardType::tallTopCard || type == CardType::wideTopCard)
            words << QStringLiteral("top fold");
        else if (type == CardType::tallSideCard || type == CardType::wideSideCard)
            words << QStringLiteral("side fold");
    }
    return words.join(QLatin1Char(' '));
}

bool DesignClassifier::hasArcText(const QString& text)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(angleOpen, from);
        if (open < 0)
            return false;
        const qsizetype start = open + angleOpen.size();
        qsizetype end = start;
        while (end < text.size() && (isDigit(text[end]) || text[end] == u'.'))
            ++end;
        from = start;
        if (end == start || !QStringView(text).mid(end).startsWith(angleClose))
            continue;
        from = end + angleClose.size();
        if (isArcAngle(QStringView(text).mid(start, end - start)))
            return true;
    }
}

bool DesignClassifier::isArcAngle(QStringView digits)
{
    for (QChar c : digits) {
        if (!isDigit(c) && c != u'.')
            return false;
    }
    const auto value = plainDecimal(digits);
    return value && *value > 0.0;
}

std::optional<DesignClassification> DesignClassifier::classifyUsable(const QByteArray& documentBytes)
{
    countRead();
    // The parse hands over the texts the scans of classify look for, as it
    // passes them: the same answers without a second pass over the bytes.
    static const QByteArray angleRange("AngleRange"), key("key"), string("string"), projectType("ProjectType"),
        cardType("CardType");
    bool arc = false;
    bool searchKeySeen = false;
    bool searchTaken = false;
    std::optional<QString> search;
    std::optional<QString> project;
    std::optional<QString> card;
    QMRFFile::TextWatch watch;
    watch.names = {angleRange, key, string, projectType, cardType};
    watch.found = [&](QByteArrayView name, const QString& text) {
        if (name == angleRange) {
            arc = arc || isArcAngle(text);
        } else if (name == key) {
            searchKeySeen = searchKeySeen || text == QLatin1String("searchText");
        } else if (name == string) {
            if (searchKeySeen && !searchTaken) {
                searchTaken = true;
                if (const QString trimmed = text.trimmed(); !trimmed.isEmpty())
                    search = trimmed;
            }
        } else if (name == projectType) {
            if (!project)
                project = text.trimmed();
        } else if (name == cardType) {
            if (!card)
                card = text.trimmed();
        }
    };
    // Whether the bytes read as a document, and what pages they hold, is all
    // that is asked of them here: the document is not built.
    const auto pages = QMRFFile::readPages(documentBytes, watch);
    // A design without a page opens onto nothing, and one whose pages cannot
    // be drawn is refused by the window: neither is a design to offer.
    if (!pages || pages.value().sizes.isEmpty() || impossiblePagesReason(pages.value()))
        return std::nullopt;
    return DesignClassification{arc, search, kindTextOf(project, card)};
}

qint64 DesignClassifier::documentReads()
{
    return readCount.load(std::memory_order_relaxed);
}

std::optional<bool> DesignClassifier::documentHasArcText(const QByteArray& documentBytes)
{
    countRead();
    const auto file = QMRFFile::parse(documentBytes);
    if (!file)
        return std::nullopt;
    using SiteType = QMRFFile::GreetingCard::Panel::Site::SiteType;
    for (const auto& panel : file->zedocument.greetingCard.panels) {
        for (const auto& site : panel.sites) {
            if (site.type == qint64(SiteType::text) && site.placement.angleRange > 0.0)
                return true;
        }
    }
    return false;
}

std::optional<QString> DesignClassifier::searchText(const QString& text)
{
    const qsizetype key = text.indexOf(searchKey);
    if (key < 0)
        return std::nullopt;
    const qsizetype open = text.indexOf(stringOpen, key + searchKey.size());
    if (open < 0)
        return std::nullopt;
    const qsizetype start = open + stringOpen.size();
    const qsizetype close = text.indexOf(stringClose, start);
    if (close < 0)
        return std::nullopt;
    // Trimmed before and after decoding, so neither blank markup nor a
    // reference to white space gives a search text of spaces.
    const QString raw = text.mid(start, close - start).trimmed();
    const QString decoded = decodeXmlEntities(raw).trimmed();
    if (decoded.isEmpty())
        return std::nullopt;
    return decoded;
}

QString DesignClassifier::decodeXmlEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        // Entity names and references are short; a far ";" belongs to something
        // else. Only that far is looked at: a long run of bare "&" stays linear.
        const qsizetype found = QStringView(text).mid(i + 1, 12).indexOf(u';');
        if (found < 0) {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype semicolon = i + 1 + found;
        const QStringView body = QStringView(text).mid(i + 1, semicolon - i - 1);
        std::optional<QString> replacement;
        if (body == u"amp")
            replacement = QStringLiteral("&");
        else if (body == u"lt")
            replacement = QStringLiteral("<");
        else if (body == u"gt")
            replacement = QStringLiteral(">");
        else if (body == u"quot")
            replacement = QStringLiteral("\"");
        else if (body == u"apos")
            replacement = QStringLiteral("'");
        else if (const auto code = characterReference(body))
            replacement = QString::fromUcs4(&*code, 1);
        if (replacement) {
            out.append(*replacement);
            i = semicolon + 1;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}
