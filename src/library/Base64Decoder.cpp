#include "library/Base64Decoder.h"

#include "library/RecycledBuffers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr unsigned char invalid = 0xff;
constexpr unsigned char pad = 0x40; // "=": no value, but part of a run

constexpr std::array<unsigned char, 256> makeTable()
{
    std::array<unsigned char, 256> table{};
    for (auto& entry : table)
        entry = invalid;
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = static_cast<unsigned char>(i);
        table['a' + i] = static_cast<unsigned char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        table['0' + i] = static_cast<unsigned char>(52 + i);
    table['+'] = 62;
    table['/'] = 63;
    table['='] = pad;
    return table;
}

constexpr std::array<unsigned char, 256> table = makeTable();
constexpr qsizetype startLength = 64;
// Characters decoded per step: the output grows by a step at a time, since
// where a run ends is found only as it is decoded.
constexpr qsizetype step = 64 * 1024;

} // namespace

// The most bytes `characters` characters decode to, with the group begun
// before them.
qsizetype Base64Decoder::outputBound(qsizetype characters)
{
    return (characters / 4 + 1) * 3;
}

void Base64Decoder::reset()
{
    bytes_.resize(0);
    start_.resize(0);
    bits_ = 0;
    pending_ = 0;
    padding_ = 0;
    length_ = 0;
    failed_ = false;
}

qsizetype Base64Decoder::runLength(const char* text, qsizetype length)
{
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    qsizetype n = 0;
    // Values have the top bit clear; only `invalid` sets it.
    while (length - n >= 4 && !((table[u[n]] | table[u[n + 1]] | table[u[n + 2]] | table[u[n + 3]]) & 0x80))
        n += 4;
    while (n < length && table[u[n]] != invalid)
        ++n;
    return n;
}

void Base64Decoder::append(const char* text, qsizetype length)
{
    if (start_.size() < startLength)
        start_.append(text, std::min(length, startLength - start_.size()));
    length_ += length;
    decode<false>(text, length);
}

qsizetype Base64Decoder::appendRun(const char* text, qsizetype length)
{
    if (length_ == 0 && bytes_.isEmpty()) {
        // A text that begins here and ends within `text` is decoded straight
        // into bytes of its own, of about the size it decodes to (a buffer
        // given back when there is one), which take() hands over whole:
        // decoded into the kept buffer, every design of a download answer
        // was copied out again into fresh memory.
        // Its end is at the latest where markup begins again, found far
        // faster than the run itself.
        const auto* markup = static_cast<const char*>(std::memchr(text, '<', size_t(length)));
        if (markup && markup > text) {
            length = markup - text;
            // decode() asks a group more per step.
            bytes_ = RecycledBuffers::shared().take(outputBound(length) + 3 * (length / step + 1));
        }
    }
    const qsizetype taken = decode<true>(text, length);
    if (start_.size() < startLength)
        start_.append(text, std::min(taken, startLength - start_.size()));
    length_ += taken;
    return taken;
}

template <bool run>
qsizetype Base64Decoder::decode(const char* text, qsizetype length)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    const auto* in = begin;
    const auto* end = in + length;
    bool ended = false; // run: a byte that is no Base64 character was reached

    while (in < end && !failed_ && !ended) {
        const auto* stepEnd = end - in > step ? in + step : end;
        const qsizetype before = bytes_.size();
        bytes_.resize(before + outputBound(stepEnd - in));
        auto* out = reinterpret_cast<unsigned char*>(bytes_.data()) + before;

        while (in < stepEnd) {
            if (padding_ > 0) {
                // Only padding may follow padding, and at most two of it.
                if (run && table[*in] == invalid) {
                    ended = true;
                    break;
                }
                if (*in != '=' || ++padding_ > 2) {
                    failed_ = true;
                    break;
                }
                ++in;
                continue;
            }
            if (pending_ == 0) {
                // Whole groups at once while no group is begun.
                while (stepEnd - in >= 4) {
                    const unsigned a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];
                    if ((a | b | c | d) & 0xc0)
                        break; // not all four in the alphabet
                    const unsigned group = a << 18 | b << 12 | c << 6 | d;
                    out[0] = static_cast<unsigned char>(group >> 16);
                    out[1] = static_cast<unsigned char>(group >> 8);
                    out[2] = static_cast<unsigned char>(group);
                    out += 3;
                    in += 4;
                }
                if (in == stepEnd)
                    break;
            }
            const unsigned value = table[*in];
            if (value == invalid) {
                if (run)
                    ended = true;
                else
                    failed_ = true;
                break;
            }
            ++in;
            if (value == pad) {
                padding_ = 1;
                continue;
            }
            bits_ = bits_ << 6 | value;
            ++pending_;
            if (pending_ >= 2) {
                // Each character of a group after its first completes a byte.
                const int shift = 2 * (4 - pending_);
                *out++ = static_cast<unsigned char>(bits_ >> shift);
                bits_ &= (1u << shift) - 1;
            }
            if (pending_ == 4) {
                pending_ = 0;
                bits_ = 0;
            }
        }
        bytes_.resize(reinterpret_cast<char*>(out) - bytes_.data());
    }
    if (!run)
        return length;
    // A run that no longer decodes is still read to its end.
    if (!ended)
        in += runLength(reinterpret_cast<const char*>(in), end - in);
    return in - begin;
}

std::optional<QByteArray> Base64Decoder::take()
{
    // Padding only completes a group: the text's length is then a multiple of four.
    const bool ok = !failed_ && (padding_ == 0 || pending_ + padding_ == 4);
    failed_ = true; // taken: nothing more until reset()
    if (!ok)
        return std::nullopt;
    // A buffer mostly filled is handed over whole; the bytes of a smaller
    // text are copied, and the buffer is kept for the next one.
    if (bytes_.size() >= bytes_.capacity() / 2)
        return std::exchange(bytes_, QByteArray());
    return QByteArray(bytes_.constData(), bytes_.size());
}
