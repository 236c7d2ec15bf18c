/*
 * Builds design documents whose shape and values all derive from one seeded random engine, mixing
 * ordinary values with the extremes of each type. The document is assembled top down: panels draw
 * their sites, sites draw placements, rich text and optional fields, and resources draw payloads,
 * all through the same few helpers for numbers, characters and texts. Each draw advances the
 * shared engine, so adding, removing or reordering one changes what later draws give for a seed.
 * The chosen form decides whether values that a save would alter may appear. A flag set at the
 * start of each document allows oversized texts and payloads.
 */
#include "RandomDocumentGenerator.h"

#include <QColor>

#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// What the reader trims from the ends of element texts (line breaks) and of
// Base64 texts (any white space).
bool isLineBreak(char32_t c)
{
    // The range covers line feed, vertical tab, form feed and carriage return; the other three are
    // next line, line separator and paragraph separator.
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Cuts the end first and then skips the start. With line breaks only, "\n a \n" becomes " a ";
// with all white space it becomes "a". A text made only of trimmed characters is used up by the
// first loop and comes back empty, which callers must handle.
QString trimmed(QString text, bool allWhiteSpace)
{
    auto trims = [allWhiteSpace](QChar c) { return allWhiteSpace ? c.isSpace() : isLineBreak(c.unicode()); };
    while (!text.isEmpty() && trims(text.back()))
        text.chop(1);
    qsizetype begin = 0;
    while (begin < text.size() && trims(text.at(begin)))
        ++begin;
    return text.mid(begin);
}

// Appends one code point, which takes one UTF-16 unit or, above U+FFFF, two. The length of the
// string can therefore grow faster than the number of calls.
void appendCharacter(QString& text, char32_t c)
{
    if (c >= 0xd800 && c <= 0xdfff)
        text.append(QChar(char16_t(c))); // an unpaired half, on purpose
    else
        text.append(QString::fromUcs4(&c, 1));
}

constexpr std::array<const char*, 8> fontNames = {
    "Helvetica", "Helvetica-Bold", "Times-Italic", "Courier-BoldOblique",
    ".AppleSystemUIFont", "MarkerFelt-Wide", "Zapfino", "AmericanTypewriter-CondensedLight",
};

} // namespace

RandomDocumentGenerator::RandomDocumentGenerator(std::uint64_t seed, Form form, Limits limits)
    : m_random(seed)
    , m_form(form)
    , m_limits(limits)
{
}

// The draw lies in 0 to 99, so 0 percent never happens, 100 percent always does, and 30 percent
// holds for draws 0 to 29.
bool RandomDocumentGenerator::chance(int percent)
{
    return below(100) < percent;
}

// Gives 0 to n - 1. For n of 1 or less the answer is 0 and the engine is not advanced, so a limit
// of 1 shifts the later draws compared with a limit of 2.
int RandomDocumentGenerator::below(int n)
{
    return n <= 1 ? 0 : int(m_random() % std::uint64_t(n));
}

qint64 RandomDocumentGenerator::integer()
{
    // Besides the ends of the 64-bit range, these are the values one step outside 32 bits and the
    // area around 2^53, beyond which a double can no longer hold each integer. A path that goes
    // through int or double would change them.
    static constexpr std::array<qint64, 9> special = {
        0, 1, -1, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint32>::max() + qint64(1), std::numeric_limits<qint32>::min() - qint64(1),
        qint64(1) << 53, -(qint64(1) << 53) - 1,
    };
    // Two in ten draws take a special value, five in ten lie between -100 and 10000, and three in
    // ten use all 64 bits, so about half of those are negative.
    const int pick = below(10);
    if (pick < 2)
        return special[std::size_t(below(int(special.size())))];
    if (pick < 7)
        return qint64(below(10101)) - 100;
    return qint64(m_random());
}

double RandomDocumentGenerator::real()
{
    // The literal 9007199254740993.0 is 2^53 + 1, which no double holds, so it is stored as
    // 9007199254740992. The list also has both zeros, the smallest denormals and neighbours on
    // each side of 1e16 and 0.0001, where number formatting tends to change style.
    static constexpr std::array<double, 16> special = {
        0.0, -0.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(), -std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        1e16, 9999999999999998.0, 1e15, 0.0001, 0.00009999999999999999, 9007199254740993.0, 0.1, 1.0 / 3.0,
    };
    // The form is tested first, so the carried form makes no draw here. The two forms therefore
    // give different documents for one seed, not the same document with a few values replaced.
    if (m_form == Form::any && chance(4)) {
        static constexpr std::array<double, 3> nonFinite = {std::numeric_limits<double>::quiet_NaN(),
                                                            std::numeric_limits<double>::infinity(),
                                                            -std::numeric_limits<double>::infinity()};
        return nonFinite[std::size_t(below(3))];
    }
    const int pick = below(20);
    if (pick < 3)
        return special[std::size_t(below(int(special.size())))];
    // Gives -5000 to 5000 in steps of 0.25, values that binary holds exactly and that print short.
    if (pick < 10)
        return double(below(40001) - 20000) / 4.0;
    if (pick < 16)
        return std::uniform_real_distribution<double>(-1e6, 1e6)(m_random);
    // Reads 64 random bits as a double, which reaches exponents a uniform range hardly ever gives.
    // Patterns with all exponent bits set, about one in 2048, are infinities or NaN and are drawn
    // again, so this branch stays finite in both forms.
    while (true) {
        const double bits = std::bit_cast<double>(std::uint64_t(m_random()));
        if (std::isfinite(bits))
            return bits;
    }
}

char32_t RandomDocumentGenerator::character()
{
    // These sit on borders: just before and after the surrogate range, the first and last code
    // points that need a surrogate pair, and spaces, marks and line separators that trimming or
    // normalising could treat in a special way.
    static constexpr std::array<char32_t, 16> edges = {
        0xd7ff, 0xe000, 0xfffd, 0x10000, 0x10ffff, 0x85, 0x2028, 0x2029,
        0xa0,   0xfeff, 0x200b, 0x301,   0x3000,  0x1680, 0xffef, 0x7f,
    };
    static constexpr char32_t specials[] = U"&<>\"';]]>\t\n\r#";
    // One draw picks a band by rising limits: below 45 printable ASCII, below 55 markup and
    // control characters, then ever wider parts of Unicode, and from 94 the edge list. In the any
    // form draws 0 to 2 go to forbidden characters instead.
    const int pick = below(100);
    if (m_form == Form::any && pick < 3) {
        // Characters no XML document can hold; the writer leaves them out
        // (an unpaired surrogate fails the save instead, so it is rare).
        if (chance(3))
            return char32_t(0xd800 + below(0x800));
        static constexpr std::array<char32_t, 4> others = {0x1, 0x1f, 0xfffe, 0xffff};
        return chance(50) ? others[std::size_t(below(4))] : char32_t(1 + below(8));
    }
    if (pick < 45)
        return char32_t(0x20 + below(0x5f));
    // The array ends with the literal's terminating null, and the subtraction keeps that out of
    // the choice.
    if (pick < 55)
        return specials[below(int(std::size(specials)) - 1)];
    if (pick < 68)
        return char32_t(0xa0 + below(0x1b0));
    // The upper end is exclusive, so the last value is U+D7FF and no surrogate comes out. The next
    // band starts after the surrogates and ends at U+FFFD, which leaves out U+FFFE and U+FFFF.
    if (pick < 78)
        return char32_t(0x250 + below(0xd800 - 0x250));
    if (pick < 82)
        return char32_t(0xe000 + below(0xfffe - 0xe000));
    if (pick < 90)
        return char32_t(0x1f300 + below(0x800));
    if (pick < 94)
        return char32_t(0x10000 + below(0x100000));
    return edges[std::size_t(below(int(edges.size())))];
}

// The length counts code points, so the string can hold up to twice as many UTF-16 units. The
// oversized branch depends on the flag that document() sets, so a generator used only for single
// pieces never takes it.
QString RandomDocumentGenerator::text(int maxLength)
{
    QString out;
    int length = chance(60) ? below(13) : below(maxLength + 1);
    if (m_large && chance(2)) {
        // Past the writer's 64 KB slices, with surrogate pairs that straddle them.
        length = 70'000 + below(5000);
        out.reserve(length * 2);
        // Each third character is one that needs a surrogate pair, spread among random ones of
        // differing widths, so the place where a slice ends falls on different parts of a
        // character.
        for (int i = 0; i < length; ++i)
            appendCharacter(out, i % 3 == 0 ? char32_t(0x1f600 + below(64)) : character());
        return out;
    }
    for (int i = 0; i < length; ++i)
        appendCharacter(out, character());
    return out;
}

// A text for an element that the reader trims of line breaks at both ends:
// never empty in the carried form (an empty element reads as no value).
QString RandomDocumentGenerator::name()
{
    // In the carried form a text that trimming empties is drawn again, up to six tries in all,
    // after which "n" stands in. In the any form the first draw is returned, with "n" again in
    // place of an empty one.
    for (int attempt = 0;; ++attempt) {
        QString value = text(40);
        if (m_form == Form::carried)
            value = trimmed(value, false);
        else if (chance(10))
            value = (chance(50) ? QStringLiteral("\n") : QStringLiteral("\u2028 ")) + value + QStringLiteral("\r\n");
        if (!value.isEmpty() || m_form == Form::any || attempt > 4)
            return value.isEmpty() ? QStringLiteral("n") : value;
    }
}

// A UUID in the canonical upper-case form, from the seed.
QString RandomDocumentGenerator::uuid()
{
    // Two draws make the 32 hexadecimal digits. The fixed 4 and 8 mark version 4 and its variant,
    // and the masks drop the four bits of each number that have no place, so each field keeps its
    // exact width with zeros in front.
    const std::uint64_t high = m_random();
    const std::uint64_t low = m_random();
    return QStringLiteral("%1-%2-4%3-8%4-%5")
        .arg(high >> 32, 8, 16, QLatin1Char('0'))
        .arg((high >> 16) & 0xffff, 4, 16, QLatin1Char('0'))
        .arg(high & 0xfff, 3, 16, QLatin1Char('0'))
        .arg(low >> 52, 3, 16, QLatin1Char('0'))
        .arg(low & 0xffffffffffffULL, 12, 16, QLatin1Char('0'))
        .toUpper();
}

// Half the results are absent. In the carried form a present text is trimmed and never empty, with
// "x" standing in, because an empty element would read back as absent and the documents would
// differ.
std::optional<QString> RandomDocumentGenerator::optionalText(int maxLength)
{
    if (chance(50))
        return std::nullopt;
    if (m_form == Form::any && chance(10))
        return QString();
    QString value = text(maxLength);
    if (m_form == Form::carried) {
        value = trimmed(value, false);
        if (value.isEmpty())
            value = QStringLiteral("x");
    }
    return value;
}

std::optional<qint64> RandomDocumentGenerator::optionalInteger()
{
    if (chance(50))
        return std::nullopt;
    return integer();
}

Base64Text RandomDocumentGenerator::payload(int maxBytes)
{
    const int size = m_large && chance(10) ? 1'100'000 + below(500'000) : below(maxBytes + 1);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(m_random() & 0xff);
    // Seven in ten payloads are held as bytes. The other three are texts in one form each: wrapped
    // Base64, damaged Base64, and text that need not be Base64 at all.
    const int pick = below(10);
    if (pick < 7)
        return Base64Text::fromBytes(bytes);
    if (pick < 8) {
        // Wrapped lines: not the writers' form, kept as text.
        QString wrapped = QString::fromLatin1(bytes.toBase64());
        // The step is 77 because each inserted break takes a place itself: breaks go in at 76, 153
        // and 230, and each full line keeps 76 characters. A text of 76 characters or fewer gets
        // none.
        for (qsizetype at = 76; at < wrapped.size(); at += 77)
            wrapped.insert(at, u'\n');
        return Base64Text(wrapped);
    }
    if (pick < 9) {
        // Not whole groups, or a stray character in the middle.
        QString odd = QString::fromLatin1(bytes.toBase64(QByteArray::OmitTrailingEquals));
        // The upper bound is one more than the length, so the character may also land at the very
        // end, and an empty text is still a valid case.
        odd.insert(below(int(odd.size()) + 1), chance(50) ? u'*' : u'=');
        return Base64Text(odd);
    }
    QString any = text(60);
    if (m_form == Form::carried)
        any = trimmed(any, true);
    return Base64Text(any);
}

RichText RandomDocumentGenerator::richText()
{
    QString plain = text(80);
    if (m_form == Form::any && chance(5))
        plain.append(QChar(0)); // stored as U+FFFD
    QList<RichText::Run> runs;
    // The runs are laid end to end: each starts where the last one stopped and takes at least one
    // unit, so they cover the text without gaps or overlaps and the loop ends. An empty text has
    // no runs.
    int at = 0;
    while (at < plain.size()) {
        int length = 1 + below(int(plain.size()) - at);
        // Positions count UTF-16 units. For a letter followed by an emoji, three units, a first
        // run of 2 would end on the first half of the pair, so it becomes 3. The size check comes
        // first and keeps the run within the text.
        if (at + length < plain.size() && plain.at(at + length - 1).isHighSurrogate())
            ++length; // runs never split a character
        RichText::Attributes a;
        if (chance(70))
            a.fontName = QString::fromLatin1(fontNames[std::size_t(below(int(fontNames.size())))]);
        a.size = chance(80) ? double(1 + below(144)) : real();
        a.bold = chance(30);
        a.italic = chance(30);
        a.underline = chance(70) ? 0 : below(3) == 0 ? 9 : 1;
        a.strikethrough = chance(85) ? 0 : 1 + below(2);
        if (chance(50))
            a.foreground = QColor(below(256), below(256), below(256));
        if (chance(20))
            a.background = QColor(below(256), below(256), below(256), below(256));
        if (chance(20))
            a.kern = double(below(41) - 20) / 4.0;
        if (chance(40))
            a.alignment = RichText::Alignment(below(5));
        runs.append({at, length, a});
        at += length;
    }
    return RichText(plain, runs);
}

QMRFFile::GreetingCard::Panel::Site RandomDocumentGenerator::site()
{
    static constexpr std::array<qint64, 6> kinds = {512, 8, 1024, 2560, 2048, 2049};
    Site s;
    // One site in ten gets an arbitrary type. Such a site, and one of type 2049, usually matches
    // none of the four kinds tested below, so its optional fields come only at the low rate.
    s.type = chance(90) ? kinds[std::size_t(below(int(kinds.size())))] : integer();
    // The sum is made in unsigned numbers because a random type can lie near the top of the 64-bit
    // range, where signed addition would overflow. It wraps around instead; an ordinary type of
    // 512 gives 4608.
    s.status = chance(50) ? qint64(quint64(s.type) + 4096) : chance(50) ? kinds[std::size_t(below(int(kinds.size())))] : integer();

    auto& p = s.placement;
    p.length = real();
    p.breadth = real();
    p.pivot = {real(), real()};
    p.baselineAngle = real();
    p.skew = real();
    p.angleRange = s.type == 8 && chance(30) ? double(1 + below(359)) : chance(20) ? real() : 0.0;
    p.type = chance(70) ? 1 + below(4) : integer();
    // The writer always states a stretch (0 when there is none).
    if (m_form == Form::carried || chance(80))
        p.stretch = chance(60) ? 0 : integer();
    // Values in a braced list are evaluated from left to right, so the four draws land in the same
    // fields with any compiler. Plain function arguments have no such order.
    s.crop = {real(), real(), real(), real()};

    const bool text = s.type == 8;
    const bool graphic = s.type == 512 || s.type == 2048;
    const bool frame = s.type == 2560;
    const bool shape = s.type == 1024;
    // A field appears on 80 percent of the sites of its own kind and on 10 percent of the others,
    // so the format is also tested with fields on kinds that do not normally use them.
    auto sometimes = [this](bool likely) { return chance(likely ? 80 : 10); };

    if (sometimes(text))
        s.alignment = below(5);
    if (sometimes(graphic))
        s.category = integer();
    if (sometimes(graphic))
        s.miscGraphicName = optionalText(40);
    if (sometimes(graphic))
        s.miscGraphicFile = optionalText(60);
    if (sometimes(graphic))
        s.userGraphicFlag = optionalInteger();
    // The writer never carries a stored CRC: it always says 0.
    s.graphicCrc = m_form == Form::carried ? std::optional<qint64>(0) : optionalInteger();
    if (m_form == Form::carried || chance(80))
        s.siteUUID = chance(80) ? uuid() : name();
    else
        s.siteUUID = chance(50) ? std::nullopt : std::optional<QString>(QString());
    if (sometimes(graphic))
        s.originalPath = optionalText(80);
    if (sometimes(graphic))
        s.refType = optionalInteger();
    if (sometimes(text))
        s.keyedData = richText();
    if (sometimes(frame)) {
        s.photoPath = optionalText(80);
        s.photoOriginalPath = optionalText(80);
        s.photoUUID = chance(50) ? std::optional<QString>(uuid()) : optionalText(40);
        s.photoCrc = optionalInteger();
        s.photoPlacement = Site::PhotoPlacement{{real(), real()}, chance(50) ? 1.0 : real(), real()};
    }
    if (sometimes(shape))
        s.outlineThickness = real();
    if (sometimes(shape))
        s.fillColor = Site::FillColor{real(), real(), real(), real()};
    if (sometimes(shape))
        s.outlineColor = Site::OutlineColor{real(), real(), real(), real()};
    return s;
}

QMRFFile::GreetingCard::Panel RandomDocumentGenerator::panel()
{
    Panel p;
    p.layoutWidth = real();
    p.layoutHeight = real();
    const int sites = below(m_limits.maxSitesPerPanel + 1);
    for (int i = 0; i < sites; ++i)
        p.sites.append(site());
    // The writer states the number of sites it writes.
    p.siteCount = m_form == Form::any && chance(30) ? integer() : p.sites.size();
    return p;
}

QMRFFile::Resource RandomDocumentGenerator::resource()
{
    using Resource = QMRFFile::Resource;
    Resource r;
    const int maxBytes = m_limits.maxPayloadBytes;
    // Draws 0 to 3 give the plain thumbnail list, 4 to 6 the layout form and 7 to 9 neither. Only
    // the any form may give both at once, whatever was drawn.
    const int thumbnails = below(10);
    const bool both = m_form == Form::any && chance(10);
    if (thumbnails < 4 || both) {
        const int count = 1 + below(4);
        for (int i = 0; i < count; ++i) {
            Resource::Thumbnail t;
            t.id = chance(80) ? i + 1 : integer();
            t.image = {chance(80) ? t.id : integer(), payload(maxBytes)};
            r.thumbnails.append(t);
        }
    }
    if ((thumbnails >= 4 && thumbnails < 7) || both) {
        Resource::LayoutThumbnail layout;
        layout.thumbnailCount = chance(70) ? below(5) : integer();
        const int count = below(5);
        for (int i = 0; i < count; ++i) {
            Resource::Data entry;
            entry.id = chance(80) ? i + 1 : integer();
            // An entry reads back only with a positive size and some data.
            entry.size = m_form == Form::any && chance(20) ? 0 : 1 + below(100'000);
            entry.dataBase64 = payload(maxBytes);
            // A payload can come out empty, from a size of 0 or from an empty text. The carried
            // form puts one byte there, since the entry would otherwise be gone after reading.
            if (m_form == Form::carried && entry.dataBase64.isEmpty())
                entry.dataBase64 = Base64Text::fromBytes("q");
            layout.data.append(entry);
        }
        // A document with only the layout form reads with one thumbnail made
        // of its first entry.
        if (r.thumbnails.isEmpty() && !layout.data.isEmpty())
            r.thumbnails = {{{layout.data.first().id, layout.data.first().dataBase64}, layout.data.first().id}};
        r.layoutThumbnail = layout;
    }
    const int entries = below(5);
    for (int i = 0; i < entries; ++i) {
        Resource::GraphicData::DataEntry entry;
        entry.resID = chance(70) ? uuid() : name();
        entry.category = integer();
        entry.dataBase64 = payload(maxBytes);
        entry.path = chance(20) ? QString() : name();
        r.graphicData.entries.append(entry);
    }
    // Without entries the element is not written, and the count reads as 0.
    r.graphicData.dataCount = entries == 0 && m_form == Form::carried ? 0 : chance(70) ? entries : integer();
    return r;
}

QMRFFile RandomDocumentGenerator::document()
{
    // Decided once per document and before anything else, since the texts and payloads drawn later
    // look at the flag. With largeOneIn at 1 each document is large; at 0 the test stops early and
    // makes no draw.
    m_large = m_limits.largeOneIn > 0 && below(m_limits.largeOneIn) == 0;
    QMRFFile file;
    auto& doc = file.zedocument;
    const auto& models = ModelTypes::allCases();
    doc.modelType = models[std::size_t(below(int(models.size())))];
    // Attribute values: carried whole, empty ones included.
    if (chance(30))
        doc.xmlns = text(40);
    if (chance(30))
        doc.version = chance(50) ? QStringLiteral("1.1") : text(10);

    doc.resource = resource();

    auto& card = doc.greetingCard;
    const auto& projects = ProjectTypes::allCases();
    card.projectType = projects[std::size_t(below(int(projects.size())))];
    const auto& cards = CardTypes::allCases();
    card.cardType = cards[std::size_t(below(int(cards.size())))];
    card.layoutInch = chance(60) ? 4096.0 : real();
    card.dpi = chance(60) ? 300.0 : real();
    card.printFlags = chance(50) ? below(8) : integer();
    const int panels = chance(5) ? 0 : 1 + below(m_limits.maxPanels);
    for (int i = 0; i < panels; ++i)
        card.panels.append(panel());
    // Three in ten counts are arbitrary even in the carried form, so a panel count that disagrees
    // with the list has to come through a save unchanged, unlike a panel's site count.
    card.panelCount = chance(70) ? panels : integer();

    // An empty key is written as "searchText".
    doc.exProps.dict.key = chance(70) ? QStringLiteral("searchText") : name();
    doc.exProps.dict.string = chance(20) ? QString() : m_form == Form::carried ? trimmed(text(60), false) : text(60);
    return file;
}
