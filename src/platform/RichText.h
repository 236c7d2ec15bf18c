#pragma once

#include <QColor>
#include <QList>
#include <QSharedDataPointer>
#include <QString>

#include <functional>
#include <optional>

class QTextCharFormat;
class QTextDocument;

// Formatted text: plain text (positions in UTF-16 code units) with attribute
// runs. An immutable value, cheap to copy: every change makes a new value.
class RichText {
public:
    enum class Alignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

    struct Attributes {
        QString fontName;          // PostScript name, e.g. "Helvetica-BoldOblique"
        QString family;            // family name, e.g. "Helvetica"
        double size = 12.0;        // points
        bool bold = false;
        bool italic = false;
        int underline = 0;         // 0 none, 1 single, other styles kept as read
        int strikethrough = 0;
        std::optional<QColor> foreground;   // none: the default (black)
        std::optional<QColor> background;   // none: no highlight
        std::optional<double> kern;         // points
        std::optional<Alignment> alignment; // none: no paragraph style
        bool operator==(const Attributes&) const = default;
    };

    struct Run {
        int start = 0;
        int length = 0;
        Attributes attributes;
        bool operator==(const Run&) const = default;
    };

    RichText();
    // One run of `attributes` over the whole text.
    RichText(const QString& text, const Attributes& attributes);
    // Runs must cover the text in order without gaps; adjacent equal runs are merged.
    RichText(const QString& text, const QList<Run>& runs);
    RichText(const RichText&);
    RichText& operator=(const RichText&);
    ~RichText();

    QString plainText() const;
    int length() const;
    bool isEmpty() const;
    const QList<Run>& runs() const;

    // Attributes at a UTF-16 position; the last run's at the end of the text.
    Attributes attributesAt(int position) const;

    // A copy with `change` applied to the attributes over [start, start+length).
    RichText withAttributes(int start, int length, const std::function<void(Attributes&)>& change) const;
    // A copy with [start, start+length) replaced by `text`, which takes the
    // attributes at `start` (or of the run before it when inserting at an end).
    RichText replacing(int start, int length, const QString& text) const;

    bool operator==(const RichText& other) const;
    bool operator!=(const RichText& other) const { return !(*this == other); }

    // For drawing and in-place editing.
    void fillTextDocument(QTextDocument& document) const;
    static RichText fromTextDocument(const QTextDocument& document);
    // Gives `document`, which holds this text's characters, this text's
    // formats as one undoable edit, keeping its undo history (an in-place
    // editor after a formatting command).
    void restyleTextDocument(QTextDocument& document) const;
    // The character format an editor gives newly typed text of `attributes`.
    static QTextCharFormat textCharFormat(const Attributes& attributes);

    // The attributes given to plain text that carries none of its own:
    // the 13-point system font in black with the default paragraph style.
    static Attributes defaultAttributes();

    // PostScript name of the platform's system font.
    static constexpr char systemFontName[] = ".AppleSystemUIFont";

    // Fonts are identified by their PostScript name; the archive carries
    // nothing else. The family is the part before the first dash, and bold
    // and italic are read from the style part after it ("-Bold", "-Italic",
    // "-Oblique", "-BoldItalic", "-BoldOblique").
    static QString familyFromFontName(const QString& fontName);
    static bool fontNameIsBold(const QString& fontName);
    static bool fontNameIsItalic(const QString& fontName);
    // `fontName` (or a bare family) with its style part rewritten to express
    // exactly `bold` and `italic`; unchanged when it already does.
    static QString fontNameWithTraits(const QString& fontName, bool bold, bool italic);

    // The form every stored run has, so that equal-looking text compares
    // equal and survives archiving unchanged: the font name expresses bold
    // and italic (a trait set on either side is kept), the family follows
    // the name, a font is named whenever its size or traits differ from the
    // default, colours are plain RGB, and non-finite numbers are dropped.
    static Attributes normalized(Attributes attributes);

private:
    class Data;
    QSharedDataPointer<Data> d;
};
