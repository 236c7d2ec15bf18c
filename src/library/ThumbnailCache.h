#pragma once

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

// How the last attempt to obtain one thumbnail from the content web service went.
struct ThumbnailLoadingState {
    enum class StateType { pending, loading, loaded, failed };

    StateType type = StateType::pending;
    // Moment of the failure, seconds since 1 January 2001 00:00:00 UTC; only for `failed`.
    double timestamp = 0.0;

    static ThumbnailLoadingState pending() { return {}; }
    static ThumbnailLoadingState loading() { return {StateType::loading, 0.0}; }
    static ThumbnailLoadingState loaded() { return {StateType::loaded, 0.0}; }
    static ThumbnailLoadingState failed(double at) { return {StateType::failed, at}; }

    // "pending", "loading", "loaded", "failed".
    static QString text(StateType type);
    static std::optional<StateType> typeFromText(const QString& text);

    // Seconds between the reference date 2001-01-01 UTC and `time`.
    static double referenceSeconds(const QDateTime& time);

    bool operator==(const ThumbnailLoadingState&) const = default;
};

// Per thumbnail key: the loading-state table, kept in "thumbnailCache.json" so a
// failure holds the key back for an hour across restarts, and the in-memory table
// of decoded images for this run. The image table holds at most a budget of
// bytes and forgets the images used least recently first, so a long browse
// does not grow without end; what it forgets comes back from the disk cache.
//
// Every operation takes the one mutex, so callers on any thread see the tables
// change one operation at a time. States are written to the file only when the
// stored form changes; a `loading` state is kept in memory only, because a run
// that ends mid-load would otherwise hold the key back forever.
class ThumbnailCache {
public:
    using Clock = std::function<QDateTime()>;


    // The folder of the state file under the caches folder, created when missing;
    // none when the platform names no caches folder or the folder cannot be made.
    static std::optional<QString> cacheDirectoryURL();

    // Decoded images kept in memory, in bytes: about sixty thumbnails, the
    // cells near a grid's view and those it left last; the rest come back from disk.
    static constexpr qint64 defaultImageBudgetBytes = qint64(12) * 1024 * 1024;

    // `directory` holds the state file; none keeps every state in memory for the run.
    // The file is read once, here.
    ThumbnailCache(std::optional<QString> directory, Clock clock, qint64 imageBudgetBytes = defaultImageBudgetBytes);
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    static inline const QString persistenceKey = QStringLiteral("thumbnailCache");
    // Failed keys are held back for longer than this many seconds.
    static constexpr double failureHoldSeconds = 3600.0;

    // Whether the thumbnail may be requested from the web service now. A
    // failure holds the key back for an hour, but only one at or after
    // `showingSince` when that is given: a category shown anew asks again for
    // what failed before (the service was away, in this run or an earlier
    // one), while the runs of that showing do not ask again and again.
    bool shouldLoad(const QString& key, std::optional<double> showingSince = std::nullopt) const;
    // Now, in the form of a failure's time (seconds since 2001-01-01 UTC).
    double currentTime() const { return now(); }
    ThumbnailLoadingState state(const QString& key) const;

    void markLoading(const QString& key);
    void markFailed(const QString& key);
    // A success forgets whatever held the key back; the disk cache is the record
    // of the image itself. A stored `loaded` would stop the key from ever being
    // fetched again once its disk-cache file is gone.
    void markLoaded(const QString& key);
    // Forgets the key's state (a reload asks afresh).
    void clearState(const QString& key);
    // The outcome of one batch: the file is written at most once.
    void recordBatch(const QStringList& failedKeys, const QStringList& loadedKeys);

    std::optional<QImage> cachedImage(const QString& key) const;
    // Keeps the image unless it alone is larger than the budget.
    void storeImage(const QImage& image, const QString& key);
    // The bytes of the images held now.
    qint64 imageBytes() const;

    // Path of the state file, or empty without a folder.
    QString stateFilePath() const;
    // How often the state file has been written by this object.
    int writeCount() const;

    // Replaces the table by the file's contents when it can be read and decoded.
    void loadCacheStates();
    // Writes the stored form of the table (every state but `loading`).
    void saveCacheStates();

    // Encoding of the state file; decode gives none when any member is malformed.
    static QByteArray encodeStates(const QHash<QString, ThumbnailLoadingState>& states);
    static std::optional<QHash<QString, ThumbnailLoadingState>> decodeStates(const QByteArray& json);

private:
    double now() const;
    bool setState(const QString& key, std::optional<ThumbnailLoadingState> state);
    void saveLocked();
    bool ensureDirectory() const;

    mutable std::mutex mutex_;
    std::optional<QString> directory_;
    Clock clock_;
    QHash<QString, ThumbnailLoadingState> cacheStates_;
    mutable QCache<QString, QImage> memoryCache_; // cost: the image's bytes
    int writeCount_ = 0;
};
