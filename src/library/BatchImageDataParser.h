#pragma once

#include "library/Base64Decoder.h"
#include "library/BatchImageDataEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

// Reads the answer of a batch download: ThumbnailRespond elements, each with a
// Path and a Data (Base64) element, found at any depth. Path and Data are
// paired within their own ThumbnailRespond, whatever their order; an entry
// whose data is not strict Base64, or is empty, is logged and dropped.
class ExpatFeed;

class BatchImageDataParser {
public:
    BatchImageDataParser();
    ~BatchImageDataParser();
    BatchImageDataParser(const BatchImageDataParser&) = delete;
    BatchImageDataParser& operator=(const BatchImageDataParser&) = delete;

    // Reads the whole answer. False when it is not well-formed XML (after a
    // "Parse error" log line); `errorString` then says why.
    bool parse(const QByteArray& body);

    // The same in pieces, as the answer arrives, so reading it overlaps its
    // transfer: `feed` each piece in order, then `finish`. Once a piece
    // failed, the rest is ignored and `finish` returns false.
    bool feed(QByteArrayView piece);
    bool finish();

    const QList<BatchImageDataEntry>& results() const { return results_; }
    // The entries read so far, handed over: results() then holds only the
    // ones read after.
    QList<BatchImageDataEntry> takeResults() { return std::exchange(results_, {}); }
    QString errorString() const { return errorString_; }

    // "PNG", "JPEG", "PDF" or a text beginning "UNKNOWN", from the first
    // bytes; for log lines only.
    static QString detectImageFormat(const QByteArray& bytes);

private:
    struct Handlers; // expat's callbacks
    void finishEntry();
    bool feed(QByteArrayView piece, bool last);

    void* parser_ = nullptr; // expat's, made by the first piece
    std::unique_ptr<ExpatFeed> expatFeed_; // feeds parser_
    bool failed_ = false;

    QList<BatchImageDataEntry> results_;
    std::optional<QString> currentPath_;
    Base64Decoder data_;   // the current entry's data, decoded as it comes
    bool hasData_ = false; // data_ belongs to the current entry
    bool isInPath_ = false;
    bool isInData_ = false;
    int respondDepth_ = 0;
    int pathCount_ = 0;
    int dataCount_ = 0;
    QString errorString_;
};
