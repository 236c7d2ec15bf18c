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

// The application's bundle identifier, used for folder and settings names.
inline constexpr const char* bundleIdentifier = "com.tallowby.tqy2025mac";
inline constexpr const char* applicationName = "Tallowby Quillory";

} // namespace PlatformPaths
