#include "editing/PictureChoices.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace PictureChoices {

namespace {

QString& lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString folder()
{
    const QString& last = lastFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void remember(const QString& chosenFile)
{
    if (!chosenFile.isEmpty())
        lastFolder() = QFileInfo(chosenFile).absolutePath();
}

} // namespace PictureChoices
