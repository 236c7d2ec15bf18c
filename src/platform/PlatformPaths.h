#pragma once

#include <QString>

class SettingsStore;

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

// The kinds of file whose dialogs each start where the last one of the kind
// was chosen: designs (Save As and Open), PDF exports, JPEG exports.
enum class FileKind { design, pdf, jpeg };
// The folder the file dialog of `kind` starts in: the folder of the last file
// of that kind chosen, kept in `settings` across runs, while it still exists;
// else the user's Documents folder.
QString lastFolder(const SettingsStore& settings, FileKind kind);
// Remembers the folder of `chosenFile`, just chosen in a dialog of `kind`.
void rememberFolder(SettingsStore& settings, FileKind kind, const QString& chosenFile);
// The settings key of `kind`'s folder.
QString lastFolderKey(FileKind kind);

// The application's bundle identifier, used for folder and settings names.
inline constexpr const char* bundleIdentifier = "com.tallowby.tqy2025mac";
inline constexpr const char* applicationName = "Tallowby Quillory";

} // namespace PlatformPaths
