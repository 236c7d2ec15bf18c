/*
 * Reads and records the pictures' folder through LastFolders, both under the same file kind so
 * that they match.
 */
#include "editing/PictureChoices.h"

#include "platform/LastFolders.h"

namespace PictureChoices {

QString folder(const SettingsStore* settings)
{
    // The store is passed by reference, so null must be caught before dereferencing.
    return settings ? LastFolders::lastFolder(*settings, LastFolders::FileKind::picture)
                    : LastFolders::defaultFolder(LastFolders::FileKind::picture);
}

void remember(SettingsStore* settings, const QString& chosenFile)
{
    if (settings)
        LastFolders::rememberFolder(*settings, LastFolders::FileKind::picture, chosenFile);
}

} // namespace PictureChoices
