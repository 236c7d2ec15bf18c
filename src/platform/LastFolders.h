#pragma once

#include <QString>

class SettingsStore;

// Where each kind of file dialog starts.
namespace LastFolders {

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

} // namespace LastFolders
