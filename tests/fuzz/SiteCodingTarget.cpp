// The property-list coding of a site (binary or XML): any bytes give a site
// or a decoding error, and a site it gives codes and decodes to the same
// fields.
#include "FuzzTargets.h"

#include "document/QMRFFile.h"

using Site = QMRFFile::GreetingCard::Panel::Site;

QString fuzz::checkSiteCoding(QByteArrayView bytes)
{
    const auto site = Site::decode(rawBytes(bytes));
    if (!site)
        return {};
    const auto encoded = site->encode();
    if (!encoded)
        return QStringLiteral("a decoded site does not code: ") + encoded.error().description;
    const auto back = Site::decode(*encoded);
    if (!back)
        return QStringLiteral("our own coding does not decode: ") + back.error().description;
    if (!back->hasSameFields(*site))
        return QStringLiteral("the coding changed the site");
    return {};
}
