#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a design document says about itself, read from its XML text without
// parsing the document: whether any site bends its text along an arc, and the
// search words the design carries.
struct DesignClassification {
    bool hasArcText = false;
    std::optional<QString> searchText;

    bool operator==(const DesignClassification&) const = default;
};

class DesignClassifier {
public:
    // Classifies the bytes of one design document. Pure and thread-safe.
    // Bytes that are not valid UTF-8 give no arc text and no search text.
    static DesignClassification classify(const QByteArray& documentBytes);

    // True when one <AngleRange> value written in plain decimal digits and
    // points is greater than zero. Negative values and exponent forms never
    // match: arc text is always written with a positive plain angle.
    static bool hasArcText(const QString& documentText);

    // The text of the first <string> after "<key>searchText</key>", trimmed,
    // with XML entities decoded; none when absent or blank.
    static std::optional<QString> searchText(const QString& documentText);

    // Decodes the five predefined XML entities and decimal and hexadecimal
    // character references in one pass ("&amp;lt;" gives "&lt;"). Anything
    // else that starts with "&", and references to characters XML does not
    // allow, is kept as it stands.
    static QString decodeXmlEntities(const QString& text);
};
