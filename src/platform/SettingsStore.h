#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>

#include <functional>
#include <map>

#include <memory>
#include <mutex>
#include <optional>

// The per-user settings store.
//
// Typed reads never fail: a key that is missing, or that holds a value of
// another kind, gives the caller's default. Values survive a restart in the
// INI file under the XDG config folder, where every scalar comes back as text,
// so the reads accept the text forms of their kind too.
//
// A file that cannot be read or written is logged (DiagnosticLog) with its
// reason when the store is opened, synchronised or closed.
//
// A change reaches the file soon after, from a thread of the store's own:
// writing it waits for the disk (a lock file and its flush, the file's own
// flush), which may take a good part of a second on a busy machine, and the
// thread that changed a setting is often the window's (a window that closes
// keeps its place).
class SettingsStore {
public:
    // The store of the running user, made on first use.
    static SettingsStore& standard();
    // The file of the standard store: $XDG_CONFIG_HOME/<bundle identifier>.conf.
    static QString standardFilePath();

    explicit SettingsStore(const QString& filePath);
    // Writes what is pending; a failure is logged.
    ~SettingsStore();

    QString filePath() const;

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    void remove(const QString& key);
    // Writes pending changes and reads changes made by others; false (and
    // logged) when the file could not be read or written.
    bool sync();

    bool boolValue(const QString& key, bool defaultValue) const;
    qint64 integerValue(const QString& key, qint64 defaultValue) const;
    double doubleValue(const QString& key, double defaultValue) const;
    QString stringValue(const QString& key, const QString& defaultValue = {}) const;
    QStringList stringListValue(const QString& key, const QStringList& defaultValue = {}) const;
    QByteArray dataValue(const QString& key, const QByteArray& defaultValue = {}) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void setData(const QString& key, const QByteArray& value);

    // Every change of a key (a write or a removal) is announced to the
    // observers, on the thread that made it, after the store is unlocked.
    // The id removes the observer again.
    int observe(std::function<void(const QString& key)> changed);
    void unobserve(int id);

    // Empties the store and deletes its file; from then on the store keeps
    // what is written in memory only, so nothing written later in the run
    // (or when it closes) brings the file back. False, with the reason in
    // `error`, when the file is still there.
    bool discardFile(QString* error = nullptr);
    bool isDiscarded() const;

private:
    void setValue(const QString& key, const QVariant& value);
    void announce(const QString& key);
    // Has the file written on the writer's thread, once for however many
    // changes come before it starts. Called with mutex_ held.
    void scheduleWrite();
    // Logs the status of the last access of the file unless it went well.
    bool checkStatus(const char* what) const;

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    // QSettings keeps its first error; it is logged once.
    mutable QSettings::Status loggedStatus_ = QSettings::NoError;
    // Set once the file is discarded: the values from then on.
    std::optional<QVariantMap> memory_;
    // QSettings's own write after a change, on the thread it lives in, is
    // kept from happening: the writer does it.
    std::unique_ptr<QObject> ownWriteBlocker_;
    QThreadPool writer_;
    bool writeScheduled_ = false;
    std::mutex observersMutex_;
    std::map<int, std::function<void(const QString&)>> observers_;
    int nextObserver_ = 1;
};
