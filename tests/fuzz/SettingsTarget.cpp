// The settings file (INI, in the config folder, which the user or another
// version of the program may have written) read through the store's typed
// reads, and the list of recent documents kept in it.
#include "FuzzTargets.h"

#include "editing/RecentDocuments.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>

namespace {

QString settingsFile()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fuzz-settings-XXXXXX"));
    return dir.filePath(QStringLiteral("settings.conf"));
}

bool writeFile(const QString& path, QByteArrayView bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes.data(), bytes.size()) == bytes.size();
}

// The keys the file holds, as the settings format reads them.
QStringList keysIn(const QString& path)
{
    return QSettings(path, QSettings::IniFormat).allKeys();
}

} // namespace

void fuzz::setUpSettings()
{
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
}

// A typed read either understands the value (the same answer whatever the
// default) or gives the default; a number read is a usable number.
QString fuzz::checkSettingsValues(QByteArrayView bytes)
{
    const QString path = settingsFile();
    if (!writeFile(path, bytes))
        return {};
    const SettingsStore store(path);
    QStringList keys = keysIn(path);
    keys << QStringLiteral("missing");
    for (const QString& key : std::as_const(keys)) {
        const qint64 i1 = store.integerValue(key, 7), i2 = store.integerValue(key, 11);
        if (i1 != i2 && (i1 != 7 || i2 != 11))
            return QStringLiteral("the integer %1 read as %2 or %3, by its default").arg(key).arg(i1).arg(i2);
        const double d1 = store.doubleValue(key, 0.5), d2 = store.doubleValue(key, 2.5);
        if (!std::isfinite(d1) || !std::isfinite(d2))
            return QStringLiteral("the number %1 read as %2").arg(key).arg(d1);
        if (d1 != d2 && (d1 != 0.5 || d2 != 2.5))
            return QStringLiteral("the number %1 read as %2 or %3, by its default").arg(key).arg(d1).arg(d2);
        const bool b1 = store.boolValue(key, false), b2 = store.boolValue(key, true);
        const QString s1 = store.stringValue(key, QStringLiteral("<a>")), s2 = store.stringValue(key, QStringLiteral("<b>"));
        if (s1 != s2 && (s1 != QStringLiteral("<a>") || s2 != QStringLiteral("<b>")))
            return QStringLiteral("the text %1 depends on its default").arg(key);
        const QStringList l1 = store.stringListValue(key, {QStringLiteral("<a>")});
        const QStringList l2 = store.stringListValue(key, {QStringLiteral("<b>")});
        if (l1 != l2 && (l1 != QStringList{QStringLiteral("<a>")} || l2 != QStringList{QStringLiteral("<b>")}))
            return QStringLiteral("the list %1 depends on its default").arg(key);
        (void)b1;
        (void)b2;
        (void)store.dataValue(key);
    }
    return {};
}

// The recent list as the File menu shows it: at most ten absolute paths,
// each once, whatever the file held; a document noted comes first.
QString fuzz::checkRecentDocuments(QByteArrayView bytes)
{
    const QString path = settingsFile();
    if (!writeFile(path, bytes))
        return {};
    SettingsStore store(path);
    RecentDocuments recent(store);
    const auto listFault = [](const QStringList& paths) -> QString {
        if (paths.size() > RecentDocuments::maximumCount)
            return QStringLiteral("%1 recent documents").arg(paths.size());
        QSet<QString> seen;
        for (const QString& p : paths) {
            if (!QFileInfo(p).isAbsolute())
                return QStringLiteral("the recent document \"%1\" is no absolute path").arg(p);
            if (seen.contains(p))
                return QStringLiteral("the recent document \"%1\" is listed twice").arg(p);
            seen.insert(p);
        }
        return {};
    };
    if (QString fault = listFault(recent.paths()); !fault.isEmpty())
        return fault;
    const QString noted = QStringLiteral("/documents/card.qmrf");
    recent.note(noted);
    const QStringList after = recent.paths();
    if (after.value(0) != noted)
        return QStringLiteral("the document noted last is not first");
    return listFault(after);
}
