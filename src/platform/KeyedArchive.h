#pragma once

#include "platform/BinaryPlistValidator.h"
#include "platform/RichText.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Keyed archives of attributed strings on binary property lists: what text
// sites carry in documents (Base64) and on the clipboard (raw bytes).
//
// The bytes are untrusted. Only the classes rich text needs are decoded; bad
// UIDs, cycles, excessive depth, size or object counts give "no rich text".
namespace KeyedArchive {

struct DecodeResult {
    bool opened = false;              // the bytes are a keyed archive (bplist with $archiver/$objects/$top)
    QString error;                    // why it could not be opened or decoded
    std::optional<RichText> richText; // the root object when it is an attributed string
};

// How much an archive may hold and cost to decode; the defaults suit
// small archives from outside (the clipboard).
struct Limits {
    BinaryPlistValidator::Limits plist;
    int maxWork = 2'000'000; // references followed per decode
    int maxRuns = 100'000;   // attribute runs of one text
};

// Opens the archive and decodes its root object.
DecodeResult decode(const QByteArray& bytes);
DecodeResult decode(const QByteArray& bytes, const Limits& limits);

// Shorthand: the rich text, or none.
std::optional<RichText> decodeRichText(const QByteArray& bytes);

// Writes the form the platform's archiver writes (an NSAttributedString root).
// Never fails on a valid RichText; an empty result means failure.
QByteArray encode(const RichText& text);

} // namespace KeyedArchive
