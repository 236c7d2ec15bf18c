#pragma once

#include <QString>

#include <ostream>

// Readable failure messages for strings: gtest prints a QString as its text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
