#pragma once

#include <QString>

// The per-user folders the application keeps its files in. Later code asks
// here instead of building these paths by hand.
namespace PlatformPaths {

// The application-support folder (~/.local/share); the application's own
// folders ("Tallowby Quillory v23", the bundle-identifier folder) live inside.
QString applicationSupportDirectory();

// The caches folder (~/.cache).
QString cachesDirectory();

// The temporary folder.
QString temporaryDirectory();

// The folder a dialog that asks for image files opens in: the folder of the
// last image chosen in one during this run, else the user's Pictures folder
// (the home folder when there is none). Main thread.
QString imageChoiceFolder();
// Remembers the folder of a file the user chose in such a dialog.
void rememberImageChoice(const QString& chosenFile);

// The application's bundle identifier, used for folder and settings names.
inline constexpr const char* bundleIdentifier = "com.tallowby.tqy2025mac";
inline constexpr const char* applicationName = "Tallowby Quillory";

} // namespace PlatformPaths
