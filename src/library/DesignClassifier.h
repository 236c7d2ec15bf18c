#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a design document says about itself, read from its XML text without
// parsing the document: whether any site bends its text along an arc, the
// search words the design carries, and the words of its kind and fold.
struct DesignClassification {
    bool hasArcText = false;
    std::optional<QString> searchText;
    std::optional<QString> kindText;

    bool operator==(const DesignClassification&) const = default;
};

class DesignClassifier {
public:
    // Classifies the bytes of one design document. Pure and thread-safe.
    // Bytes that are not valid UTF-8 give no arc text and no search text.
    static DesignClassification classify(const QByteArray& documentBytes);

    // Arc text has two definitions, and they do not agree, so both are kept
    // here side by side:
    //
    // - `hasArcText` is the synchronisation's: a scan of the document's text
    //   for any <AngleRange> written as a positive plain decimal, whatever
    //   element holds it. It reads thousands of designs in one pass without
    //   parsing them (nor decoding their embedded images).
    // - `documentHasArcText` is the thumbnail grid's: the document is parsed
    //   and only a text site (type 8) whose placement's angle range is
    //   greater than zero counts.
    //
    // They differ on a bent graphic or shape (the scan says arc text, the
    // parse does not), on an angle in exponent form such as "1e-05" (the
    // parse says arc text, the scan does not), and on bytes the document
    // reader rejects (the scan may still find an angle; the parse gives
    // none). Both feed the same id sets; a design either one found to bend
    // text stays out of the grid.

    // True when one <AngleRange> value written in plain decimal digits and
    // points is greater than zero. Negative values and exponent forms never
    // match: arc text is always written with a positive plain angle.
    static bool hasArcText(const QString& documentText);

    // The classification (as classify would give it) when the bytes read as
    // a design document, as the editor opens one, with at least one page
    // and none the window refuses to draw; none when they do not. Both from
    // one reading of the bytes. Thread-safe.
    static std::optional<DesignClassification> classifyUsable(const QByteArray& documentBytes);

    // How many times a design's bytes were read whole by any of the readers
    // here, since the process began: a check that a pass reads each design
    // once.
    static qint64 documentReads();

    // Whether any site of any panel of the document's card is a text site
    // with a positive angle range; none when the bytes are not a readable
    // document. Thread-safe.
    static std::optional<bool> documentHasArcText(const QByteArray& documentBytes);

    // The text of the first <string> after "<key>searchText</key>", trimmed,
    // with XML entities decoded; none when absent or blank.
    static std::optional<QString> searchText(const QString& documentText);

    // The words a user searches a design by its kind and fold, from its
    // <ProjectType> and <CardType>: the kind as it reads ("Greeting Card",
    // "Postcard", "Photo Card"); for a card of four pages folded to print,
    // "folded card" and the folds it prints as ("single fold", "half fold",
    // "quarter fold") with its own ("top fold", "side fold"). None when the
    // document names no kind this program knows.
    static std::optional<QString> kindText(const QString& documentText);

    // Decodes the five predefined XML entities and decimal and hexadecimal
    // character references in one pass ("&amp;lt;" gives "&lt;"). Anything
    // else that starts with "&", and references to characters XML does not
    // allow, is kept as it stands.
    static QString decodeXmlEntities(const QString& text);

private:
    static std::optional<QString> kindTextOf(const std::optional<QString>& project, const std::optional<QString>& card);
    static bool isArcAngle(QStringView digits);
};
