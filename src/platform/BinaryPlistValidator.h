#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Structural check of a binary property list ("bplist00") before it is handed
// to libplist. libplist turns the object graph into a tree, recursing once per
// level and copying every shared object once per reference; hostile bytes can
// make that exhaust the stack or memory. This check walks the offset table and
// every object without building anything, and refuses what libplist might
// choke on: bounds, lengths and references out of range, cycles, object kinds
// a keyed archive never holds, and graphs whose expanded tree would be too
// deep or too large.
class BinaryPlistValidator {
public:
    struct Limits {
        qsizetype maxBytes = 8 * 1024 * 1024;
        uint64_t maxObjects = 250'000;
        uint64_t maxTreeNodes = 500'000;          // nodes of the expanded tree, dictionary keys included
        uint64_t maxTreeBytes = 64ull * 1024 * 1024; // string and data bytes of the expanded tree
        int maxDepth = 24;
        // libplist asserts on a key with NUL when it hands keys out (walking a
        // dictionary); readers that only look keys up may allow them.
        bool nulInKeys = true;
    };

    // Empty when the bytes may be parsed; otherwise why not.
    static QString check(const QByteArray& bytes, const Limits& limits);
    static QString check(const QByteArray& bytes) { return check(bytes, Limits()); }
};
