#pragma once

#include <QString>

// Where the dialogs that ask for pictures open: state of the running program,
// kept for this run only (never saved), shared by every window's dialog.
// Main thread.
namespace PictureChoices {

// The folder of the last picture chosen in such a dialog during this run,
// else the user's Pictures folder (the home folder when there is none).
QString folder();
// Remembers the folder of a picture the user chose in such a dialog.
void remember(const QString& chosenFile);

} // namespace PictureChoices
