#include "platform/PlatformPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace PlatformPaths {

QString applicationSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString cachesDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString temporaryDirectory()
{
    return QDir::tempPath();
}

namespace {

QString& lastImageFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString imageChoiceFolder()
{
    const QString& last = lastImageFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void rememberImageChoice(const QString& chosenFile)
{
    if (!chosenFile.isEmpty())
        lastImageFolder() = QFileInfo(chosenFile).absolutePath();
}

} // namespace PlatformPaths
