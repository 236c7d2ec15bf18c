#pragma once

#include <QFont>
#include <QString>

class QPaintDevice;

// Fonts of calendar grids, looked up by the names the configurations carry
// (family names, or PostScript-style names such as "HelveticaNeue-Light").
// A name that is not installed draws with a substitute, never with nothing.
namespace CalendarFonts {

// The font a name stands for here, without a size: the installed family of
// that name; else the family and style a PostScript name spells, drawn by the
// font system with the design fonts' substitutes (and those of the calendar
// templates' own families).
QFont fontForName(const QString& fontName);

// The installed family a name matches exactly (any letter case), or the name
// as written when none does; what a template keeps in its configuration.
QString installedName(const QString& fontName);

// `fontName` at `size` units of the painter's user space on `device`
// (the point size is converted through the device's resolution).
QFont font(const QString& fontName, double size, const QPaintDevice* device);

} // namespace CalendarFonts
