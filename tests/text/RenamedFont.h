#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The resources' serif font under a family no system has, "Quillory TestinX"
// ("QuilloryTestinX" by PostScript name) for the letter X: a text drawn in
// that family can only be drawn with a font this process registered. Names
// of equal length are swapped in place, in the name table's 8-bit and UTF-16
// records.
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
    swap(QStringLiteral("Liberation Serif"), renamedFontFamily(letter));
    swap(QStringLiteral("LiberationSerif"), renamedFontPostScriptName(letter));
    return bytes;
}
