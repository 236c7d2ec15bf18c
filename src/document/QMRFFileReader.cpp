// The reader of ".qmrf" documents: repairs bare ampersands, then streams the
// bytes through expat into a fresh parser state.
#include "document/ExpatFeed.h"
#include "document/QMRFFile.h"
#include "document/QMRFXMLParserDelegate.h"
#include "platform/DiagnosticLog.h"

#include <QRandomGenerator>
#include <QUtf8StringView>

#include <expat.h>

#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Length of the entity or character reference starting at `p` (at "&") that
// the repair leaves alone: the five predefined entities in lower case, decimal
// references and hexadecimal ones with a lower-case x. 0 when there is none.
qsizetype knownReferenceLength(const char* p, const char* end)
{
    static const char* const names[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    for (const char* name : names) {
        const auto n = static_cast<qsizetype>(std::strlen(name));
        if (end - p >= n && std::memcmp(p, name, static_cast<std::size_t>(n)) == 0)
            return n;
    }
    const char* q = p + 1;
    if (q >= end || *q != '#')
        return 0;
    ++q;
    const bool hex = q < end && *q == 'x';
    if (hex)
        ++q;
    const char* digits = q;
    while (q < end && (hex ? std::isxdigit(static_cast<unsigned char>(*q)) : std::isdigit(static_cast<unsigned char>(*q))))
        ++q;
    if (q == digits || q >= end || *q != ';')
        return 0;
    return q + 1 - p;
}


// Designs in the wild carry bare ampersands ("Mom & Dad"); they are made
// "&amp;" so the XML parser accepts them. Bytes that are not UTF-8 are left
// as they are.
QByteArray repairedAmpersands(const QByteArray& bytes)
{
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    std::vector<qsizetype> bare;
    for (const char* p = static_cast<const char*>(std::memchr(begin, '&', bytes.size())); p;
         p = static_cast<const char*>(std::memchr(p + 1, '&', static_cast<std::size_t>(end - p - 1)))) {
        if (knownReferenceLength(p, end) == 0)
            bare.push_back(p - begin);
        if (p + 1 >= end)
            break;
    }
    // Qt's check is strict: no overlong forms, surrogates or values past U+10FFFF.
    if (bare.empty() || !QUtf8StringView(bytes).isValidUtf8())
        return bytes;

    QByteArray repaired;
    repaired.reserve(bytes.size() + static_cast<qsizetype>(bare.size()) * 4);
    qsizetype from = 0;
    for (qsizetype at : bare) {
        repaired.append(begin + from, at - from);
        repaired.append("&amp;", 5);
        from = at + 1;
    }
    repaired.append(begin + from, bytes.size() - from);
    return repaired;
}

struct ParseContext {
    explicit ParseContext(qsizetype inputBytes) : delegate(inputBytes) {}
    XML_Parser parser = nullptr;
    ExpatFeed* feed = nullptr;
    QMRFXMLParserDelegate delegate;
    int depth = 0;
    std::optional<QMRFError> error;
    const QMRFFile::TextWatch* watch = nullptr;
    int watchedDepth = 0; // the depth of the element whose text is taken; 0: none
    QByteArray watchedName;
    QByteArray watchedText;
    // Set when only the pages are read: the delegate is left out, and a page
    // is taken as it would add one (a Panel inside an open one replaces it,
    // so the outer one ends as no page), with the values of its sides and
    // the card's scale and resolution as it would read them.
    bool pagesOnly = false;
    std::optional<QMRFFile::Pages::Size> openPage;
    QMRFFile::Pages pages;
    using Tag = QMRFXMLParserDelegate::Tag;
    std::vector<Tag> path;  // the open elements, as the delegate keeps them
    QByteArray valueText;   // text of the innermost one since the last tag

    static bool isPagesValue(Tag tag)
    {
        return tag == Tag::DPI || tag == Tag::LayoutInch || tag == Tag::LayoutWidth || tag == Tag::LayoutHeight;
    }

    // The text since the last tag given to its element, at each tag, as the
    // delegate hands it over.
    void takePagesValue()
    {
        if (valueText.isEmpty())
            return;
        const std::optional<double> value = QMRFXMLParserDelegate::realValue(QString::fromUtf8(valueText));
        valueText.clear();
        if (!value)
            return;
        switch (path.back()) {
        case Tag::DPI:
            pages.dpi = *value;
            break;
        case Tag::LayoutInch:
            pages.layoutInch = *value;
            break;
        case Tag::LayoutWidth:
            if (openPage)
                openPage->width = *value;
            break;
        case Tag::LayoutHeight:
            if (openPage)
                openPage->height = *value;
            break;
        default:
            break;
        }
    }

    void startPagesElement(QByteArrayView name)
    {
        takePagesValue();
        path.push_back(QMRFXMLParserDelegate::tagOf(name));
        if (path.back() == Tag::Panel)
            openPage.emplace();
    }

    void pagesText(const char* text, int length)
    {
        if (!path.empty() && isPagesValue(path.back()))
            valueText.append(text, length);
    }

    void endPagesElement()
    {
        if (path.empty())
            return;
        takePagesValue();
        if (path.back() == Tag::Panel && openPage) {
            pages.sizes.append(*openPage);
            openPage.reset();
        }
        path.pop_back();
    }

    void stop(const QMRFError& why)
    {
        if (!error)
            error = why;
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* context = static_cast<ParseContext*>(data);
    if (context->depth++ == 0 && std::strcmp(name, "ZEDocument") != 0) {
        context->stop(QMRFError::parsing(QStringLiteral("The root element is not ZEDocument.")));
        return;
    }
    context->feed->startTag();
    const QByteArrayView element(name);
    if (context->watch && context->watchedDepth == 0) {
        for (const QByteArray& wanted : context->watch->names) {
            if (element == wanted) {
                context->watchedDepth = context->depth;
                context->watchedName = wanted;
                context->watchedText.clear();
                break;
            }
        }
    }
    if (context->pagesOnly) {
        context->startPagesElement(element);
        return;
    }
    context->delegate.didStartElement(element, attributes);
}

void XMLCALL onEnd(void* data, const XML_Char* name)
{
    auto* context = static_cast<ParseContext*>(data);
    if (context->watchedDepth == context->depth && context->watchedDepth > 0) {
        context->watchedDepth = 0;
        context->watch->found(context->watchedName, QString::fromUtf8(context->watchedText));
    }
    --context->depth;
    if (context->pagesOnly) {
        context->endPagesElement();
        return;
    }
    context->delegate.didEndElement(QByteArrayView(name));
}

void XMLCALL onCharacters(void* data, const XML_Char* text, int length)
{
    auto* context = static_cast<ParseContext*>(data);
    if (context->watchedDepth > 0)
        context->watchedText.append(text, length);
    if (!context->pagesOnly)
        context->delegate.foundCharacters(text, length);
    else
        context->pagesText(text, length);
}

// Documents never carry a document type; refusing one keeps entity
// declarations (and their expansion) out altogether.
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<ParseContext*>(data)->stop(
        QMRFError::parsing(QStringLiteral("Documents with a document type declaration are not accepted.")));
}

QMRFError parserError(XML_Parser parser, const ExpatFeed& feed)
{
    const XML_Error code = XML_GetErrorCode(parser);
    return {QStringLiteral("XMLParserError"), static_cast<int>(code),
            QStringLiteral("%1 (line %2, column %3)")
                .arg(QString::fromUtf8(XML_ErrorString(code)))
                .arg(feed.line())
                .arg(feed.column() + 1)};
}

} // namespace

namespace {

std::optional<QMRFError> parseWith(const QByteArray& bytes, const std::function<void(qsizetype)>& consumed,
                                   const QMRFFile::TextWatch* watch, ParseContext& context);

// The document `bytes` hold, built by the delegate of one parse.
QMRFResult<QMRFFile> parseDocument(const QByteArray& bytes, const std::function<void(qsizetype)>& consumed,
                                   const QMRFFile::TextWatch* watch)
{
    ParseContext context(bytes.size());
    if (auto error = parseWith(bytes, consumed, watch, context))
        return *error;
    context.delegate.didEndDocument();
    if (!context.delegate.qmrfFile)
        return QMRFError::parsing();
    return std::move(*context.delegate.qmrfFile);
}

} // namespace

QMRFResult<QMRFFile> QMRFFile::parse(const QByteArray& bytes)
{
    return parseDocument(bytes, {}, nullptr);
}

QMRFResult<QMRFFile> QMRFFile::parse(const QByteArray& bytes, const std::function<void(qsizetype)>& consumed)
{
    return parseDocument(bytes, consumed, nullptr);
}

QMRFResult<QMRFFile> QMRFFile::parse(const QByteArray& bytes, const TextWatch& watch)
{
    return parseDocument(bytes, {}, watch.found ? &watch : nullptr);
}

QMRFResult<QMRFFile::Pages> QMRFFile::readPages(const QByteArray& bytes, const TextWatch& watch)
{
    ParseContext context(0);
    context.pagesOnly = true;
    if (auto error = parseWith(bytes, {}, watch.found ? &watch : nullptr, context))
        return *error;
    return context.pages;
}

namespace {

// The parser of this thread, reset for each small document rather than made
// and freed: a sync reads thousands of small designs, and making a parser
// (its buffers, and a random salt for its hash tables from the system) cost
// a good part of reading one. A large document, whose reading would leave
// the kept parser's buffers large, and a parse begun inside another on the
// same thread get a parser of their own.
class ThreadParser {
public:
    explicit ThreadParser(qsizetype documentBytes)
    {
        Slot& slot = threadSlot();
        if (documentBytes > keptForBytes) {
            parser_ = XML_ParserCreate(nullptr);
        } else if (!slot.busy && slot.parser && XML_ParserReset(slot.parser, nullptr)) {
            slot.busy = true;
            parser_ = slot.parser;
            owned_ = false;
        } else {
            parser_ = XML_ParserCreate(nullptr);
            if (!slot.busy && !slot.parser && parser_) {
                slot.parser = parser_;
                slot.busy = true;
                owned_ = false;
            }
        }
        // The salt keeps hostile names from making the parser's tables
        // slow; one drawn per thread serves every document it reads.
        if (parser_)
            XML_SetHashSalt(parser_, slot.salt);
    }
    ~ThreadParser()
    {
        if (owned_) {
            if (parser_)
                XML_ParserFree(parser_);
            return;
        }
        threadSlot().busy = false;
    }
    ThreadParser(const ThreadParser&) = delete;
    ThreadParser& operator=(const ThreadParser&) = delete;

    XML_Parser get() const { return parser_; }

private:
    static constexpr qsizetype keptForBytes = 1024 * 1024;

    struct Slot {
        XML_Parser parser = nullptr;
        bool busy = false;
        unsigned long salt = 0;
        Slot()
        {
            // Never 0, which would have expat draw one for each document.
            while (salt == 0)
                salt = static_cast<unsigned long>(QRandomGenerator::system()->generate64());
        }
        ~Slot()
        {
            if (parser)
                XML_ParserFree(parser);
        }
    };
    static Slot& threadSlot()
    {
        thread_local Slot slot;
        return slot;
    }

    XML_Parser parser_ = nullptr;
    bool owned_ = true;
};

// Reads `bytes` with `context`, made for this one parse; the error when they
// do not read.
std::optional<QMRFError> parseWith(const QByteArray& bytes, const std::function<void(qsizetype)>& consumed,
                                   const QMRFFile::TextWatch* watch, ParseContext& context)
{
    const QByteArray input = repairedAmpersands(bytes);
    // Only the caller's own bytes are handed back, not a repaired copy of them.
    const bool tellConsumed = consumed && input.constData() == bytes.constData();

    DiagnosticLog::line("🗂️ QMRF DEBUG: Parsing QMRF file...");

    context.watch = watch;
    const ThreadParser parser(input.size());
    context.parser = parser.get();
    if (!context.parser)
        return QMRFError::parsing();
    XML_SetUserData(context.parser, &context);
    XML_SetElementHandler(context.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(context.parser, onCharacters);
    XML_SetStartDoctypeDeclHandler(context.parser, onDoctype);
    XML_SetParamEntityParsing(context.parser, XML_PARAM_ENTITY_PARSING_NEVER);

    ExpatFeed feed(context.parser, onCharacters, &context);
    context.feed = &feed;
    // The feed reads the bytes a slice at a time and says what it is done
    // with as it goes, so a caller lets go of the start early.
    const bool ok = feed.parse(input.constData(), input.size(), true,
                               tellConsumed ? consumed : ExpatFeed::Consumed());

    if (!ok)
        return context.error ? *context.error : parserError(context.parser, feed);
    return std::nullopt;
}

} // namespace
