/*
 * Keeps two tables behind one mutex: the loading state of thumbnail keys, mirrored to a JSON file,
 * and a byte-limited store of decoded images. The constructor reads the file into the state table;
 * after that, shouldLoad answers from memory. State changes go through setState, which reports
 * whether the file's content is affected, and saveLocked then rewrites the whole file. The mutex
 * is not recursive, so setState and saveLocked expect their caller to hold it and must not call a
 * method that locks.
 */
#include "library/ThumbnailCache.h"

#include "platform/DiagnosticLog.h"
#include "platform/PlatformPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

// 2001-01-01T00:00:00Z in seconds since the Unix epoch.
constexpr qint64 referenceDateUnixSeconds = 978307200;

// A state file is a few bytes per failed key; anything far larger is not ours.
constexpr qint64 maxStateFileBytes = 32 * 1024 * 1024;

// Literals, not QString objects: the state file is written from worker
// threads, which must not touch anything torn down at exit.
constexpr QLatin1StringView typeKey("type");
constexpr QLatin1StringView timestampKey("timestamp");

// Decides what belongs in the file, for loading, saving and change detection alike; these must
// agree, or setState would miss a needed write or ask for a useless one.
bool isStored(const ThumbnailLoadingState& state)
{
    return state.type != ThumbnailLoadingState::StateType::loading;
}

} // namespace

QString ThumbnailLoadingState::text(StateType type)
{
    switch (type) {
    case StateType::pending: return QStringLiteral("pending");
    case StateType::loading: return QStringLiteral("loading");
    case StateType::loaded: return QStringLiteral("loaded");
    case StateType::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the four enumerators; typeFromText does not accept the empty
    // text unless an enumerator maps to it.
    return {};
}

std::optional<ThumbnailLoadingState::StateType> ThumbnailLoadingState::typeFromText(const QString& text)
{
    // Searching through text() keeps both directions in step, but a new enumerator must be added
    // to this list too or its text will not decode.
    for (auto type : {StateType::pending, StateType::loading, StateType::loaded, StateType::failed}) {
        if (ThumbnailLoadingState::text(type) == text)
            return type;
    }
    return std::nullopt;
}

double ThumbnailLoadingState::referenceSeconds(const QDateTime& time)
{
    // Milliseconds survive as a fraction: 978307201500 ms since the Unix epoch gives 1.5. Earlier
    // times come out negative.
    return double(time.toMSecsSinceEpoch()) / 1000.0 - double(referenceDateUnixSeconds);
}

std::optional<QString> ThumbnailCache::cacheDirectoryURL()
{
    const QString caches = PlatformPaths::cachesDirectory();
    if (caches.isEmpty())
        return std::nullopt;
    const QString folder = QDir(caches).filePath(QStringLiteral("%1/ThumbnailCache").arg(QLatin1String(PlatformPaths::bundleIdentifier)));
    if (!QDir().mkpath(folder))
        return std::nullopt;
    return folder;
}

ThumbnailCache::ThumbnailCache(std::optional<QString> directory, Clock clock, qint64 imageBudgetBytes)
    : directory_(std::move(directory))
    , clock_(std::move(clock))
    , memoryCache_(imageBudgetBytes)
{
    loadCacheStates();
}

double ThumbnailCache::now() const
{
    return ThumbnailLoadingState::referenceSeconds(clock_());
}

bool ThumbnailCache::shouldLoad(const QString& key, std::optional<double> showingSince) const
{
    // Works on a copy, so the lock is released before the clock is called.
    const ThumbnailLoadingState s = state(key);
    // With showingSince 150, a failure at 100 may be retried at once, while one at 200 falls
    // through to the hour's hold below.
    if (showingSince && s.type == ThumbnailLoadingState::StateType::failed && s.timestamp < *showingSince)
        return true;
    switch (s.type) {
    case ThumbnailLoadingState::StateType::pending: return true;
    case ThumbnailLoadingState::StateType::loading: return false;
    case ThumbnailLoadingState::StateType::loaded: return false;
    // Strictly greater: a failure at 1000 is still held at 4600 and is free just after.
    case ThumbnailLoadingState::StateType::failed: return now() - s.timestamp > failureHoldSeconds;
    }
    return true;
}

ThumbnailLoadingState ThumbnailCache::state(const QString& key) const
{
    std::lock_guard lock(mutex_);
    // An unknown key reads as pending, so erasing an entry is enough to make it loadable again.
    return cacheStates_.value(key, ThumbnailLoadingState::pending());
}

// Returns whether the file must be rewritten; the caller holds the mutex. Absent to loading gives
// false, failed to loading gives true because the entry leaves the file, and failed(100) to
// failed(200) gives true because the time differs.
bool ThumbnailCache::setState(const QString& key, std::optional<ThumbnailLoadingState> state)
{
    auto it = cacheStates_.find(key);
    const bool wasStored = it != cacheStates_.end() && isStored(*it);
    // Copied before the insert, which overwrites the value the iterator points to.
    const std::optional<ThumbnailLoadingState> before = it != cacheStates_.end() ? std::optional(*it) : std::nullopt;
    if (state)
        cacheStates_.insert(key, *state);
    else if (it != cacheStates_.end())
        cacheStates_.erase(it);
    const bool isNowStored = state && isStored(*state);
    if (wasStored != isNowStored)
        return true;
    return isNowStored && before != state;
}

void ThumbnailCache::markLoading(const QString& key)
{
    std::lock_guard lock(mutex_);
    // A key that had failed loses its record in the file here, so a run ending mid-load leaves
    // nothing to hold it back.
    if (setState(key, ThumbnailLoadingState::loading()))
        saveLocked();
}

void ThumbnailCache::markFailed(const QString& key)
{
    recordBatch({key}, {});
}

void ThumbnailCache::markLoaded(const QString& key)
{
    recordBatch({}, {key});
}

void ThumbnailCache::clearState(const QString& key)
{
    recordBatch({}, {key});
}

void ThumbnailCache::recordBatch(const QStringList& failedKeys, const QStringList& loadedKeys)
{
    if (failedKeys.isEmpty() && loadedKeys.isEmpty())
        return;
    // Read once and outside the lock, so the failures of a batch share one time and the clock
    // never runs under the mutex.
    const double at = now();
    std::lock_guard lock(mutex_);
    bool changed = false;
    // setState stands left of || so that it runs for each key; the other way round, the first
    // change would skip the rest.
    for (const QString& key : loadedKeys)
        changed = setState(key, std::nullopt) || changed;
    // Runs second, so a key in both lists ends as failed.
    for (const QString& key : failedKeys)
        changed = setState(key, ThumbnailLoadingState::failed(at)) || changed;
    if (changed)
        saveLocked();
}

std::optional<QImage> ThumbnailCache::cachedImage(const QString& key) const
{
    std::lock_guard lock(mutex_);
    const QImage* image = memoryCache_.object(key); // marks it used
    if (!image)
        return std::nullopt;
    // The copy is made while the lock is held, because a later insert may delete the object behind
    // the pointer. QImage shares its pixels, so this is cheap.
    return *image;
}

// The cost is the pixel bytes, with a minimum of 1 so that a null image, which has 0 bytes, still
// counts against the budget.
void ThumbnailCache::storeImage(const QImage& image, const QString& key)
{
    std::lock_guard lock(mutex_);
    // The table takes the copy (and deletes it at once when it is over budget).
    memoryCache_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
}

qint64 ThumbnailCache::imageBytes() const
{
    std::lock_guard lock(mutex_);
    return memoryCache_.totalCost();
}

QString ThumbnailCache::stateFilePath() const
{
    if (!directory_)
        return {};
    return QDir(*directory_).filePath(persistenceKey + QStringLiteral(".json"));
}

int ThumbnailCache::writeCount() const
{
    std::lock_guard lock(mutex_);
    return writeCount_;
}

bool ThumbnailCache::ensureDirectory() const
{
    // Runs before each read and write of the file, so a folder removed during the run is created
    // again.
    return directory_ && QDir().mkpath(*directory_);
}

void ThumbnailCache::loadCacheStates()
{
    std::lock_guard lock(mutex_);
    if (!ensureDirectory())
        return;
    QFile file(stateFilePath());
    // The size is checked before readAll, which would otherwise bring the whole file into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxStateFileBytes)
        return;
    const auto decoded = decodeStates(file.readAll());
    if (!decoded)
        return;
    cacheStates_.clear();
    // A key left "loading" by an earlier run was interrupted; it starts over.
    for (auto it = decoded->cbegin(); it != decoded->cend(); ++it) {
        if (isStored(*it))
            cacheStates_.insert(it.key(), *it);
    }
}

void ThumbnailCache::saveCacheStates()
{
    std::lock_guard lock(mutex_);
    saveLocked();
}

// The caller holds the mutex through the write, so an older table cannot land on top of a newer
// one. After a failure the states stay in memory, and the next save writes them all.
void ThumbnailCache::saveLocked()
{
    if (!directory_)
        return; // states kept in memory only, by design
    const auto failed = [this](const QString& reason) {
        DiagnosticLog::line(QStringLiteral("💾 ThumbnailCache: ❌ Failed to save '%1': %2").arg(stateFilePath(), reason));
    };
    if (!ensureDirectory()) {
        failed(QStringLiteral("The folder could not be created."));
        return;
    }
    QHash<QString, ThumbnailLoadingState> stored;
    for (auto it = cacheStates_.cbegin(); it != cacheStates_.cend(); ++it) {
        if (isStored(*it))
            stored.insert(it.key(), *it);
    }
    QSaveFile file(stateFilePath());
    if (!file.open(QIODevice::WriteOnly)) {
        failed(file.errorString());
        return;
    }
    const QByteArray bytes = encodeStates(stored);
    // QSaveFile replaces the old file only on commit; a short write skips it and leaves the
    // previous file intact.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        failed(file.errorString());
        return;
    }
    ++writeCount_;
}

// A key "a" that failed at 1.5 becomes {"a":{"timestamp":1.5,"type":"failed"}}; other states carry
// only their type.
QByteArray ThumbnailCache::encodeStates(const QHash<QString, ThumbnailLoadingState>& states)
{
    QJsonObject root;
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        QJsonObject member;
        member.insert(typeKey, ThumbnailLoadingState::text(it->type));
        if (it->type == ThumbnailLoadingState::StateType::failed)
            member.insert(timestampKey, it->timestamp);
        root.insert(it.key(), member);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// One bad member rejects the whole file, and loadCacheStates then leaves its table untouched. An
// empty object is valid and gives an empty table.
std::optional<QHash<QString, ThumbnailLoadingState>> ThumbnailCache::decodeStates(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    QHash<QString, ThumbnailLoadingState> states;
    const QJsonObject root = doc.object();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        const QJsonObject member = it.value().toObject();
        const QJsonValue typeValue = member.value(typeKey);
        if (!typeValue.isString())
            return std::nullopt;
        const auto type = ThumbnailLoadingState::typeFromText(typeValue.toString());
        if (!type)
            return std::nullopt;
        ThumbnailLoadingState state{*type, 0.0};
        if (*type == ThumbnailLoadingState::StateType::failed) {
            const QJsonValue ts = member.value(timestampKey);
            if (!ts.isDouble())
                return std::nullopt;
            state.timestamp = ts.toDouble();
        }
        states.insert(it.key(), state);
    }
    return states;
}
