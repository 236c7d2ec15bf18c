#pragma once

#include <QString>
#include <QStringList>

// The families a font box offers and the one it shows for a text.
namespace FontFamilies {

// Each family once: the font database names a family several foundries
// share once per foundry ("Nimbus Sans [UKWN]", "Nimbus Sans [urw]"), and the
// user chooses a family, not a foundry. Sorted by code point.
QStringList offered(const QStringList& families);

// The family text that names `designName` is drawn with, as a font box shows
// it: the name as the design holds it (a PostScript name spelt as a family,
// Helvetica for none) when it is installed or has a stand-in of its own,
// otherwise the installed family it falls back to.
QString shown(const QString& designName);

} // namespace FontFamilies
