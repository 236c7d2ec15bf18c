#pragma once

#include <QByteArray>

#include <optional>

// Strict Base64 (standard alphabet) decoded piece by piece, as the text
// arrives, straight into its final bytes. It accepts exactly what
// QByteArray::fromBase64Encoding accepts with AbortOnBase64DecodingErrors:
// alphabet characters only, "=" padding only as the last one or two
// characters of a text whose length is a multiple of four; a text without
// padding may have any length (left-over bits are dropped).
class Base64Decoder {
public:
    // Starts a new text; keeps the capacity of the bytes decoded before.
    void reset();
    void append(const char* text, qsizetype length);
    // Appends the run of Base64 characters (the alphabet and "=") that
    // `text` begins with, and returns its length: what append() does with
    // the run alone, in the same pass that finds where the run ends.
    qsizetype appendRun(const char* text, qsizetype length);
    // The bytes, when the whole text was strict Base64; once only. Small
    // texts are copied out of a buffer kept for the next text, so decoding
    // many small texts does not allocate (and fault in) a buffer for each.
    std::optional<QByteArray> take();

    // The length of the run of Base64 characters (the alphabet and "=")
    // that `text` begins with.
    static qsizetype runLength(const char* text, qsizetype length);

    // Characters given since reset() (bytes of the text), also after take().
    qsizetype textLength() const { return length_; }
    // Its first characters, for log lines.
    const QByteArray& textStart() const { return start_; }

private:
    // Decodes `text` (run: up to the first byte that is no Base64
    // character); returns the characters read.
    template <bool run>
    qsizetype decode(const char* text, qsizetype length);
    static qsizetype outputBound(qsizetype characters);

    QByteArray bytes_;
    QByteArray start_;
    unsigned int bits_ = 0;   // pending bits of the group being read
    int pending_ = 0;         // characters in bits_ (0 to 3)
    int padding_ = 0;         // "=" seen
    qsizetype length_ = 0;
    bool failed_ = false;
};
