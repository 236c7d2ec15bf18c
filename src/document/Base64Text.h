#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// The Base64 text of an embedded image or graphic, as a document holds it.
//
// Text in the form writers produce (standard alphabet, "=" padding only at the
// very end, unused bits zero) is kept as its decoded bytes: a quarter smaller
// than the text, ready for use, and written back by encoding them again. Any
// other text (line breaks, stray characters, a first part that is not yet a
// whole group) keeps its exact characters, so that whatever a document holds
// reads and writes back unchanged.
//
// The held form depends only on the text, never on how it was put together,
// so two values are equal exactly when their texts are.
class Base64Text {
public:
    Base64Text() = default;
    // Implicit: the payload fields were plain texts and are still set from texts.
    Base64Text(QStringView text) { append(text); }
    Base64Text(const QString& text) : Base64Text(QStringView(text)) {}
    Base64Text(const char* utf8) : Base64Text(QString::fromUtf8(utf8)) {}

    // The standard Base64 text of `bytes`.
    static Base64Text fromBytes(QByteArray bytes);

    // The text, character for character.
    QString toString() const;
    operator QString() const { return toString(); }

    // The text in Latin-1, as QString::toLatin1 gives it; encoded straight
    // from the held bytes when it is in the writers' form.
    QByteArray toLatin1() const;

    // Length of the text, without building it.
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    void clear() { *this = Base64Text(); }

    // The decoded bytes when the text is complete Base64 in the form above
    // (the empty text gives empty bytes), otherwise nothing.
    std::optional<QByteArray> bytes() const;

    void append(QStringView text);
    // Appends the first word of `text`: its characters up to the first byte
    // that is a space, a control character or not ASCII (all of them when
    // there is none). Returns how many bytes it took. Decodes straight into
    // the held bytes while the text keeps the writers' form.
    qsizetype appendAsciiWord(const char* text, qsizetype length);

    // For writers: appends the text to `out` and returns true when it is held
    // decoded (it is then plain ASCII needing no escaping); false otherwise,
    // and the text is toString().
    bool appendEncodedTo(QByteArray& out) const;

    friend bool operator==(const Base64Text& a, const Base64Text& b);
    friend bool operator==(const Base64Text& a, const QString& b) { return a.toString() == b; }

private:
    void appendCharacter(char16_t c);
    void toText();
    // Decodes the group in m_tail; false when it is not in the writers' form.
    bool decodeTail();

    QByteArray m_bytes;         // decoded whole groups
    char m_tail[4] = {};        // characters of the group not yet whole
    unsigned char m_tailSize = 0;
    bool m_complete = false;    // the last group had padding: nothing may follow
    bool m_isText = false;      // not in the writers' form: m_text holds the text
    QString m_text;
};
