#pragma once

#include "platform/RichText.h"

#include <QFont>
#include <QString>
#include <QStringList>

class QPaintDevice;

// Fonts named by designs, made drawable here. Designs name fonts by PostScript
// name ("TimesNewRomanPSMT", "Helvetica-Bold") and by families that may not be
// installed ("Zapfino", "Hoefler Text"); the font system then picks a
// substitute through fontconfig's aliases (fonts-liberation2, fonts-urw-base35,
// fonts-dejavu-core), and through our own stand-ins for the families that
// fontconfig only knows by class. A missing family is drawn with a
// substitute, never with nothing.
//
// Text is laid out in "point space": one unit per point of the printed page,
// with unhinted fonts and design metrics, so that a text breaks into the same
// lines at every resolution; painters scale point space onto their canvas.
namespace DesignFonts {

// The family to ask the font system for: the name as it stands when it is an
// installed family; otherwise a PostScript family stem spelt as a family
// ("TimesNewRomanPSMT" -> "Times New Roman", "ZapfChancery" -> "Zapf Chancery");
// the system font's name -> "Helvetica". Empty for an empty name.
QString familyForDesignName(const QString& familyOrFontName);

// A number that changes whenever the fonts change (user fonts registered,
// application fonts added or removed): text laid out under another number
// may have been laid out with other fonts.
quint64 fontsGeneration();

// The font of a run, at `pointSize` points (its own size when not given), for
// point space. A run that names no font gets `fallbackFamily`.
QFont font(const RichText::Attributes& attributes, double pointSize,
           const QString& fallbackFamily = QStringLiteral("Helvetica"));
QFont font(const RichText::Attributes& attributes);

// The font of text that carries no font of its own: Helvetica at 12 points.
QFont plainTextFont();
// The platform's body text style: the system font at 13 points.
QFont bodyFont();

// A paint device of 72 dots per inch: layouts made for it measure in points.
// Only for metrics, never painted on; safe to share between threads.
QPaintDevice* pointSpaceDevice();

// Registers the stand-ins for families that fontconfig has no alias for.
// Called by every function above; idempotent and thread-safe.
void installStandIns();

// True when `family` is installed, or the font system has a specific
// substitute for it (a fontconfig alias or one of our stand-ins), rather than
// its generic last resort.
bool hasStandIn(const QString& family);

// The installed family that text in `family` is drawn with.
QString resolvedFamily(const QString& family);

} // namespace DesignFonts
