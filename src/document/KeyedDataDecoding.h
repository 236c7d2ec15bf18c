#pragma once

#include "platform/KeyedArchive.h"
#include "platform/RichText.h"

#include <QString>

#include <optional>

// The rich text of a text site as the document format stores it: the keyed
// archive of the text, in Base64, inside the KeyedData element.
namespace KeyedDataDecoding {

// What the reader lets a text site's archive hold and cost: enough for every
// text within DesignLimits, so whatever the writer writes is read back.
KeyedArchive::Limits siteTextLimits();

// Decodes the accumulated KeyedData text of a site, with the document reader's
// order of attempts and its log lines; `siteName` is the site's UUID or "unknown".
std::optional<RichText> decodeSiteText(const std::optional<QString>& rawBase64, const QString& siteName);

// The Base64 text written as KeyedData; empty when the text cannot be archived.
QString encodeSiteText(const RichText& text);

} // namespace KeyedDataDecoding
