#pragma once

#include <QtGlobal>

#include <expat.h>

#include <functional>

// Hands a document to an expat parser piece by piece, in slices of a
// megabyte (expat copies what it is given into a buffer of its own, and its
// lengths are ints), with a short cut for the long Base64 texts that make up
// most of the bytes of designs and of download answers: a run of Base64
// characters (letters, digits, "+", "/" and "=") that opens the content of
// an element is given straight to the character data handler instead of
// being scanned by expat. Such a run holds no markup, reference or line
// break, so expat would have handed it to that handler as it stands: what
// the handlers see and what expat accepts are unchanged. Only expat's own
// positions skip the run; line() and column() put it back.
//
// The start-element handler calls startTag() for every element whose text
// may be taken this way (for all of them, or only those it reads).
class ExpatFeed {
public:
    // Reads a run of Base64 characters in place of the character data
    // handler: the run that `data` begins with (at most `length` bytes), in
    // the same pass that finds its end; returns the run's length.
    using RunHandler = qsizetype (*)(void* userData, const char* data, qsizetype length);

    // `characters` and `userData` are what the parser hands its character
    // data to; `runs`, when given, what takes the runs.
    ExpatFeed(XML_Parser parser, XML_CharacterDataHandler characters, void* userData, RunHandler runs = nullptr);

    // Told, a slice at a time, how many bytes from the start of the piece
    // nothing needs any more: expat has copied what it still needs of them,
    // and a text taken past it is with the handler.
    using Consumed = std::function<void(qsizetype)>;

    // Parses the next piece of the document; `final` with the last one (an
    // empty final piece ends the document). False when expat failed or was
    // stopped.
    bool parse(const char* data, qsizetype length, bool final, const Consumed& consumed = {});

    // From a start-element handler of this parser: the element's text may
    // be taken past expat.
    void startTag();

    // Where expat is, as it would say without the short cut.
    qint64 line() const;
    qint64 column() const;

private:
    bool parsePiece(const char* data, qsizetype length, bool final);
    // Feeds expat the bytes of the piece `data` from `from` to `to`, in
    // slices.
    bool feedExpat(const char* data, qsizetype from, qsizetype to, bool final);
    // The piece is done with up to `at`: told once a slice more is.
    void reached(qsizetype at);

    XML_Parser parser_;
    XML_CharacterDataHandler characters_;
    void* userData_;
    RunHandler runs_;
    qint64 expatOffset_ = 0;   // bytes given to expat so far
    qint64 openedAt_ = -1;     // where expat's last start tag of an element taking text ended
    bool inRun_ = false;       // a run is being handed over; it may go on in the next piece
    char lastByte_ = 0;        // the byte before the current piece
    qint64 runLine_ = 0;       // expat's line of the runs counted in runColumns_
    qint64 runColumns_ = 0;    // characters expat skipped on that line
    const Consumed* consumed_ = nullptr; // of the piece being parsed
    qsizetype told_ = 0;       // what it was last told
};
