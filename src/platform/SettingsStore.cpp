#include "platform/SettingsStore.h"

#include "platform/DiagnosticLog.h"
#include "platform/PlatformPaths.h"
#include "platform/ProcessMemory.h"

#include <QEvent>
#include <QFile>
#include <QStandardPaths>

#include <cmath>

namespace {

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isInteger(const QVariant& v)
{
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

// QSettings writes its file on the turn of the event loop after a change,
// on the thread it lives in; the store has it written elsewhere.
class OwnWriteBlocker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return event->type() == QEvent::UpdateRequest || QObject::eventFilter(watched, event);
    }
};

const char* statusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError: return "no error";
    case QSettings::AccessError: return "the file cannot be read or written";
    case QSettings::FormatError: return "the file is not in the settings format";
    }
    return "unknown error";
}

} // namespace

SettingsStore& SettingsStore::standard()
{
    static SettingsStore store(standardFilePath());
    return store;
}

QString SettingsStore::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QLatin1String(PlatformPaths::bundleIdentifier) + QStringLiteral(".conf");
}

SettingsStore::SettingsStore(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)),
      ownWriteBlocker_(std::make_unique<OwnWriteBlocker>())
{
    settings_->installEventFilter(ownWriteBlocker_.get());
    writer_.setMaxThreadCount(1);
    ProcessMemory::letIdleWorkersEndSoon(writer_);
    checkStatus("opening");
}

SettingsStore::~SettingsStore()
{
    writer_.waitForDone();
    if (isDiscarded())
        return;
    // QSettings would write on destruction too, but without telling anyone
    // that it failed.
    sync();
}

bool SettingsStore::checkStatus(const char* what) const
{
    const QSettings::Status status = settings_->status();
    if (status == QSettings::NoError)
        return true;
    if (status == loggedStatus_)
        return false;
    loggedStatus_ = status;
    const QString failure = QStringLiteral("%1 “%2” failed: %3")
                                .arg(QLatin1String(what), settings_->fileName(), QLatin1String(statusText(status)));
    // The settings are not kept: the user is told on the terminal, and the
    // store's own diagnostic line follows the rules of the others.
    DiagnosticLog::warning(QStringLiteral("settings: ") + failure);
    DiagnosticLog::line(QStringLiteral("⚠️ SettingsStore: ") + failure);
    return false;
}

QString SettingsStore::filePath() const
{
    return settings_->fileName();
}

bool SettingsStore::contains(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return memory_ ? memory_->contains(key) : settings_->contains(key);
}

QVariant SettingsStore::value(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return memory_ ? memory_->value(key) : settings_->value(key);
}

void SettingsStore::remove(const QString& key)
{
    {
        std::lock_guard lock(mutex_);
        if (memory_) {
            memory_->remove(key);
        } else {
            settings_->remove(key);
            scheduleWrite();
        }
    }
    announce(key);
}

bool SettingsStore::sync()
{
    std::lock_guard lock(mutex_);
    if (memory_)
        return true;
    settings_->sync();
    return checkStatus("writing");
}

void SettingsStore::setValue(const QString& key, const QVariant& value)
{
    {
        std::lock_guard lock(mutex_);
        if (memory_) {
            memory_->insert(key, value);
        } else {
            settings_->setValue(key, value);
            scheduleWrite();
        }
    }
    announce(key);
}

void SettingsStore::scheduleWrite()
{
    if (writeScheduled_)
        return;
    writeScheduled_ = true;
    writer_.start([this] {
        {
            std::lock_guard lock(mutex_);
            // A change made from here on has a write of its own.
            writeScheduled_ = false;
        }
        sync();
    });
}

int SettingsStore::observe(std::function<void(const QString& key)> changed)
{
    std::lock_guard lock(observersMutex_);
    const int id = nextObserver_++;
    observers_.emplace(id, std::move(changed));
    return id;
}

void SettingsStore::unobserve(int id)
{
    std::lock_guard lock(observersMutex_);
    observers_.erase(id);
}

void SettingsStore::announce(const QString& key)
{
    std::map<int, std::function<void(const QString&)>> observers;
    {
        std::lock_guard lock(observersMutex_);
        observers = observers_;
    }
    for (const auto& [id, changed] : observers)
        changed(key);
}

bool SettingsStore::discardFile(QString* error)
{
    std::lock_guard lock(mutex_);
    const QString path = settings_->fileName();
    if (!memory_) {
        memory_.emplace();
        // Forget what is pending so that closing the store writes nothing.
        settings_->clear();
    }
    // QSettings writes only when something changed since its last sync; a
    // cleared store with no file would make an empty one, so it is
    // synchronised first and the file removed after.
    settings_->sync();
    QFile file(path);
    if (file.exists() && !file.remove()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool SettingsStore::isDiscarded() const
{
    std::lock_guard lock(mutex_);
    return memory_.has_value();
}

bool SettingsStore::boolValue(const QString& key, bool defaultValue) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false"))
            return false;
    }
    return defaultValue;
}

qint64 SettingsStore::integerValue(const QString& key, qint64 defaultValue) const
{
    const QVariant v = value(key);
    if (isInteger(v))
        return v.toLongLong();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok)
            return n;
    }
    return defaultValue;
}

double SettingsStore::doubleValue(const QString& key, double defaultValue) const
{
    // "nan" and "inf" read as numbers, but no setting can use them.
    const QVariant v = value(key);
    if (isNumber(v)) {
        const double d = v.toDouble();
        return std::isfinite(d) ? d : defaultValue;
    }
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return defaultValue;
}

QString SettingsStore::stringValue(const QString& key, const QString& defaultValue) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (isNumber(v) || v.typeId() == QMetaType::Bool)
        return v.toString();
    return defaultValue;
}

QStringList SettingsStore::stringListValue(const QString& key, const QStringList& defaultValue) const
{
    const QVariant v = value(key);
    // Lists are written as a typed list so that one element and an empty list
    // read back as lists after a restart.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant& item : v.toList()) {
            if (item.typeId() != QMetaType::QString)
                return defaultValue;
            out << item.toString();
        }
        return out;
    }
    return defaultValue;
}

QByteArray SettingsStore::dataValue(const QString& key, const QByteArray& defaultValue) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return defaultValue;
}

void SettingsStore::setBool(const QString& key, bool v) { setValue(key, v); }
void SettingsStore::setInteger(const QString& key, qint64 v) { setValue(key, v); }
void SettingsStore::setDouble(const QString& key, double v) { setValue(key, v); }
void SettingsStore::setString(const QString& key, const QString& v) { setValue(key, v); }
void SettingsStore::setData(const QString& key, const QByteArray& v) { setValue(key, v); }

void SettingsStore::setStringList(const QString& key, const QStringList& v)
{
    // A QVariantList is stored with its type (@Variant), unlike a bare
    // QStringList, whose single element would come back as a plain string.
    QVariantList list;
    list.reserve(v.size());
    for (const QString& s : v)
        list << s;
    setValue(key, QVariant(list));
}
