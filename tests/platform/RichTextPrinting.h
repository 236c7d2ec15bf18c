/*
 * Gives GoogleTest readable output for rich text, its runs and their attributes, and gives tests a
 * short way to build normalised attributes. The printers nest: a text prints its runs, and a run
 * prints its attributes. GoogleTest finds them by argument type, so they must stay in the
 * namespace of RichText.
 */
#pragma once

#include "QStringPrinter.h"

#include "platform/RichText.h"

#include <ostream>

// Readable failure messages for rich-text comparisons.
// Attributes of the named font at a size, as the model normalises them.
inline RichText::Attributes font(const QString& name, double size = 12.0)
{
    RichText::Attributes a;
    a.fontName = name;
    a.size = size;
    return RichText::normalized(a);
}

inline void PrintTo(const RichText::Attributes& a, std::ostream* os)
{
    // An unset colour prints as "none". The alpha is included, so colours that differ only in
    // transparency look different in a message.
    auto color = [](const std::optional<QColor>& c) {
        return c ? c->name(QColor::HexArgb).toStdString() : std::string("none");
    };
    *os << "{" << a.fontName.toStdString() << " family=" << a.family.toStdString() << " size=" << a.size
        << " b=" << a.bold << " i=" << a.italic << " u=" << a.underline << " s=" << a.strikethrough
        << " fg=" << color(a.foreground) << " bg=" << color(a.background)
        << " kern=" << (a.kern ? std::to_string(*a.kern) : std::string("none"))
        << " align=" << (a.alignment ? int(*a.alignment) : -1) << "}";
}

inline void PrintTo(const RichText::Run& run, std::ostream* os)
{
    *os << "[" << run.start << "+" << run.length << " ";
    PrintTo(run.attributes, os);
    *os << "]";
}

inline void PrintTo(const RichText& text, std::ostream* os)
{
    *os << "\"" << text.plainText().toStdString() << "\"";
    for (const RichText::Run& run : text.runs()) {
        *os << "\n  ";
        PrintTo(run, os);
    }
}
