#include "document/ExpatFeed.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::array<unsigned char, 256> makeBase64Characters()
{
    std::array<unsigned char, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    table['+'] = table['/'] = table['='] = true;
    return table;
}

constexpr std::array<unsigned char, 256> base64Characters = makeBase64Characters();

// The length of the run of Base64 characters at the start of `data`.
qsizetype base64Run(const char* data, qsizetype length)
{
    const auto* u = reinterpret_cast<const unsigned char*>(data);
    const auto& is = base64Characters;
    qsizetype n = 0;
    // Eight at a time with one test: the runs are kilobytes long.
    while (length - n >= 8
           && (is[u[n]] & is[u[n + 1]] & is[u[n + 2]] & is[u[n + 3]] & is[u[n + 4]] & is[u[n + 5]] & is[u[n + 6]]
               & is[u[n + 7]]))
        n += 8;
    while (n < length && is[u[n]])
        ++n;
    return n;
}

// Bytes given to expat, or to the handler past it, at once.
constexpr qsizetype slice = 1 << 20;

// Texts shorter than this, and not cut by the end of the piece, go through
// expat: taking them would cost more calls than scanning them.
constexpr qsizetype shortestRun = 64;

} // namespace

ExpatFeed::ExpatFeed(XML_Parser parser, XML_CharacterDataHandler characters, void* userData, RunHandler runs)
    : parser_(parser), characters_(characters), userData_(userData), runs_(runs)
{
}

void ExpatFeed::startTag()
{
    openedAt_ = static_cast<qint64>(XML_GetCurrentByteIndex(parser_)) + XML_GetCurrentByteCount(parser_);
}

bool ExpatFeed::feedExpat(const char* data, qsizetype from, qsizetype to, bool final)
{
    qsizetype at = from;
    do {
        const qsizetype n = std::min(slice, to - at);
        const bool last = final && at + n == to;
        if (XML_Parse(parser_, data + at, static_cast<int>(n), last) != XML_STATUS_OK)
            return false;
        at += n;
        expatOffset_ += n;
        reached(at);
    } while (at < to);
    return true;
}

void ExpatFeed::reached(qsizetype at)
{
    if (consumed_ && *consumed_ && at - told_ >= slice) {
        told_ = at;
        (*consumed_)(at);
    }
}

bool ExpatFeed::parse(const char* data, qsizetype length, bool final, const Consumed& consumed)
{
    consumed_ = &consumed;
    told_ = 0;
    const bool parsed = parsePiece(data, length, final);
    consumed_ = nullptr;
    if (parsed && consumed)
        consumed(length);
    return parsed;
}

bool ExpatFeed::parsePiece(const char* data, qsizetype length, bool final)
{
    bool finalGiven = false;
    qsizetype at = 0;
    while (at < length) {
        if (inRun_) {
            const qsizetype most = std::min(length - at, slice);
            const qsizetype run = runs_ ? runs_(userData_, data + at, most) : base64Run(data + at, most);
            if (run > 0) {
                if (!runs_)
                    characters_(userData_, data + at, static_cast<int>(run));
                runColumns_ += run;
                at += run;
            }
            reached(at);
            if (run == slice)
                continue;
            if (at == length)
                break;
            inRun_ = false;
        }
        // The next ">" that may end a start tag and open a long Base64 text
        // (or one that goes on in the next piece).
        qsizetype cut = -1;
        for (const char* p = static_cast<const char*>(std::memchr(data + at, '>', std::size_t(length - at))); p;
             p = static_cast<const char*>(std::memchr(p + 1, '>', std::size_t(data + length - p - 1)))) {
            const qsizetype gt = p - data;
            const char before = gt > 0 ? data[gt - 1] : lastByte_;
            const qsizetype rest = length - gt - 1;
            const qsizetype run = base64Run(p + 1, std::min(rest, shortestRun));
            if (before != '/' && run > 0 && (run == shortestRun || run == rest)) {
                cut = gt + 1;
                break;
            }
        }
        const qsizetype end = cut < 0 ? length : cut;
        finalGiven = final && end == length;
        openedAt_ = -1;
        if (!feedExpat(data, at, end, finalGiven))
            return false;
        at = end;
        // Expat has just read a start tag ending here (not an empty
        // element's): what follows is that element's text.
        if (cut >= 0 && openedAt_ == expatOffset_) {
            const auto line = static_cast<qint64>(XML_GetCurrentLineNumber(parser_));
            if (line != runLine_) {
                runLine_ = line;
                runColumns_ = 0;
            }
            inRun_ = true;
        }
    }
    if (length > 0)
        lastByte_ = data[length - 1];
    // The end of a document that ended in a run, or of an empty last piece.
    if (final && !finalGiven)
        return feedExpat(data, length, length, true);
    return true;
}

qint64 ExpatFeed::line() const
{
    return static_cast<qint64>(XML_GetCurrentLineNumber(parser_));
}

qint64 ExpatFeed::column() const
{
    const auto column = static_cast<qint64>(XML_GetCurrentColumnNumber(parser_));
    return line() == runLine_ ? column + runColumns_ : column;
}
