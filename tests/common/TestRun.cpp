#include "TestRun.h"

#include <QFile>

namespace testrun {

bool prepare(const QTemporaryDir& home, Display display)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        && (display == Display::never
            || (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (!home.isValid())
        return false;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, dir.toUtf8());
    }
    // Documents too: the dialogs start there, and a test that saves where a
    // user would must not write into the real one.
    const QString documents = home.path() + QStringLiteral("/Documents");
    QDir().mkpath(documents);
    QFile userDirs(home.path() + QStringLiteral("/xdg_config_home/user-dirs.dirs"));
    if (!userDirs.open(QIODevice::WriteOnly)
        || userDirs.write("XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n") <= 0)
        return false;
    userDirs.close();
    // The run command's endpoint for one run must not steer the tests' services.
    qunsetenv("QUILLORY_CONTENT_SERVICE_URL");
    return true;
}

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("com.tallowby.tqy2025mac"));
    QCoreApplication::setApplicationName(QStringLiteral("Tallowby Quillory"));
}

} // namespace testrun
