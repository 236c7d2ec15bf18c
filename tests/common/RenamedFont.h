#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The resources' serif font under a family no system has: a text drawn in
// that family can only be drawn with a font this process registered. Names
// of the same length as the ones they replace are swapped in place (no offset
// of the font moves), in the name table's 8-bit and UTF-16 records: the
// family ("Liberation Serif", 16 characters), and the PostScript name
// ("LiberationSerif", 15) when one is given. Empty when either has another
// length.
inline QByteArray renamedFontBytes(const QString& family, const QString& postScriptName = {})
{
    const QString originalFamily = QStringLiteral("Liberation Serif");
    const QString originalPostScriptName = QStringLiteral("LiberationSerif");
    if (family.size() != originalFamily.size()
        || (!postScriptName.isEmpty() && postScriptName.size() != originalPostScriptName.size()))
        return {};
    QFile file(QStringLiteral(":/fonts/Times New Roman.ttf"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    const auto swap = [&bytes](const QString& from, const QString& to) {
        bytes.replace(from.toLatin1(), to.toLatin1());
        QByteArray wideFrom, wideTo;
        for (const QChar c : from)
            wideFrom.append('\0').append(char(c.unicode()));
        for (const QChar c : to)
            wideTo.append('\0').append(char(c.unicode()));
        bytes.replace(wideFrom, wideTo);
    };
    swap(originalFamily, family);
    if (!postScriptName.isEmpty())
        swap(originalPostScriptName, postScriptName);
    return bytes;
}

// "Quillory TestinX" ("QuilloryTestinX" by PostScript name) for the letter X:
// a letter of its own for each test that registers one, so that no two tests
// of a process share a family.
inline QString renamedFontFamily(char letter)
{
    return QStringLiteral("Quillory Testin") + QLatin1Char(letter);
}

inline QString renamedFontPostScriptName(char letter)
{
    return QStringLiteral("QuilloryTestin") + QLatin1Char(letter);
}

inline QByteArray renamedFontBytes(char letter)
{
    return renamedFontBytes(renamedFontFamily(letter), renamedFontPostScriptName(letter));
}
