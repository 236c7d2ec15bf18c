#pragma once

#include <QString>

class SettingsStore;

// Where each kind of file dialog starts.
namespace LastFolders {

// The kinds of file whose dialogs each start where the last one of the kind
// was used: designs (Save As and Open), PDF exports, JPEG exports, pictures
// (those inserted, put in a frame or copied into the picker).
enum class FileKind { design, pdf, jpeg, picture };
// The folder the file dialog of `kind` starts in: the folder kept for that
// kind in `settings` across runs; when it has gone, its nearest parent that
// is still there (below the file system's root); else the kind's own folder
// (Pictures for pictures, when there is one) and then the user's Documents.
QString lastFolder(const SettingsStore& settings, FileKind kind);
// The folder a dialog of `kind` starts in when none is kept.
QString defaultFolder(FileKind kind);
// Remembers the folder of `file`: a file of `kind` just written there (a
// save, an export), or opened or chosen from there. Never call it before a
// write went through: a folder where a write failed is not offered again.
void rememberFolder(SettingsStore& settings, FileKind kind, const QString& file);
// The settings key of `kind`'s folder.
QString lastFolderKey(FileKind kind);

} // namespace LastFolders
