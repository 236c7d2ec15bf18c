#pragma once

#include <QString>

// Names of the application's notifications used by the content library. The
// full set lives with the document controller; these are the same strings.
namespace NotificationNames {

// Posted with "filePath" (QString), "contentType" (ContentType) and
// "siteType" (QMRFFile::GreetingCard::Panel::Site::SiteType) when a catalogue file is to be inserted.
inline constexpr const char* InsertGraphic = "com.tallowby.tqy2025mac.InsertGraphic";

} // namespace NotificationNames
