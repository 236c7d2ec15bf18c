#pragma once

#include <QString>

class SettingsStore;

// Where the dialogs that ask for pictures open: the pictures' last folder
// (`LastFolders`), kept in the settings across runs and shared by every
// window's dialog. Without a settings store nothing is kept. Main thread.
namespace PictureChoices {

// The folder of the last picture chosen in such a dialog, else the user's
// Pictures folder (Documents, or the home folder, when there is none).
QString folder(const SettingsStore* settings);
// Remembers the folder of a picture the user chose in such a dialog.
void remember(SettingsStore* settings, const QString& chosenFile);

} // namespace PictureChoices
