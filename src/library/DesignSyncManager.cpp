#include "library/DesignSyncManager.h"

#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryPath.h"
#include "library/RecycledBuffers.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "platform/DiagnosticLog.h"
#include "platform/ProcessMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <utility>
#include <cstdio>

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString serverPath(const DesignReference& design) { return QStringLiteral("Layouts/") + design.path; }

// Runs `work` on the main thread unless the manager is gone by then. Safe to
// call from any thread: the guard is only looked at on the main thread.
template <typename Work>
void onMainThread(QPointer<DesignSyncManager> guard, Work work)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, work = std::move(work)]() mutable {
            if (guard)
                work(guard.data());
        },
        Qt::QueuedConnection);
}

// The words that name the designs a run could not use, for the user: which
// ones (their category and name, as the browsers show them) and that they
// are tried again.
QString unusableNotice(const QList<DesignReference>& designs)
{
    constexpr int named = 5;
    QStringList names;
    for (const DesignReference& design : designs.mid(0, named)) {
        QString name = design.path;
        if (name.endsWith(QStringLiteral(".qmrf"), Qt::CaseInsensitive))
            name.chop(5);
        names.append(QStringLiteral("\u201C%1\u201D").arg(name));
    }
    if (designs.size() > named)
        names.append(QStringLiteral("%1 more").arg(designs.size() - named));
    if (designs.size() == 1)
        return QStringLiteral("The design %1 could not be used (it arrived damaged or not at all) and is left out "
                              "of the library; it is asked for again at the next start.")
            .arg(names.first());
    return QStringLiteral("%1 designs could not be used (they arrived damaged or not at all) and are left out of "
                          "the library: %2; they are asked for again at the next start.")
        .arg(designs.size())
        .arg(names.join(QStringLiteral(", ")));
}

// Appends `text` as a JSON string. Thousands of entries are written at
// the end of every sync, so the text is encoded here in one pass instead of
// going through a document object (whose inserts and encoding took over ten
// milliseconds for a few thousand designs).
void appendJSONString(QByteArray& out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Written in place: at most six bytes for each UTF-16 unit ("\\u" and
    // four digits), and the quotes.
    const qsizetype start = out.size();
    out.resize(start + 6 * text.size() + 2);
    char* o = out.data() + start;
    *o++ = '"';
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c >= 0x20 && c < 0x80) {
            if (c == u'"' || c == u'\\')
                *o++ = '\\';
            *o++ = char(c);
        } else if (c < 0x20) {
            *o++ = '\\';
            switch (c) {
            case u'\b': *o++ = 'b'; break;
            case u'\f': *o++ = 'f'; break;
            case u'\n': *o++ = 'n'; break;
            case u'\r': *o++ = 'r'; break;
            case u'\t': *o++ = 't'; break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = hex[c >> 4];
                *o++ = hex[c & 0xf];
            }
        } else if (c < 0x800) {
            *o++ = char(0xc0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *o++ = char(0xf0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3f));
            *o++ = char(0x80 | ((u >> 6) & 0x3f));
            *o++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isSurrogate(c)) {
            // A lone half of a pair has no UTF-8 form: escaped, it reads back as it was.
            *o++ = '\\';
            *o++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *o++ = hex[(c >> shift) & 0xf];
        } else {
            *o++ = char(0xe0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3f));
            *o++ = char(0x80 | (c & 0x3f));
        }
    }
    *o++ = '"';
    out.resize(o - out.constData());
}

// The map as a compact JSON object, its keys in order.
QByteArray jsonObjectText(const QHash<QString, QString>& map)
{
    QList<QHash<QString, QString>::const_iterator> entries;
    entries.reserve(map.size());
    qsizetype length = 2;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        entries.append(it);
        length += it.key().size() + it.value().size() + 6;
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
    QByteArray out;
    out.reserve(length + length / 8);
    out.append('{');
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendJSONString(out, entries[i].key());
        out.append(':');
        appendJSONString(out, entries[i].value());
    }
    out.append('}');
    return out;
}

QStringList sortedList(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

} // namespace

// Designs of a run classified from their downloaded bytes, by path.
struct DesignSyncManager::KnownClassifications {
    QHash<QString, Classification> byPath;
};

struct DesignSyncManager::SyncRun {
    QList<DesignReference> files;
    Writing writing;
    // Makes the batches written durable and records them, several at once.
    std::shared_ptr<Recorder> recorder;
    // Classified from the answer's bytes as they are written, so the
    // classification pass need not read them back; none when the pass
    // classifies nothing.
    bool classifyWhileWriting = false;
    std::shared_ptr<KnownClassifications> known = std::make_shared<KnownClassifications>();
    QList<QList<DesignReference>> batches;
    int nextBatch = 0;
    // The answers are made on the network threads and freed on the writers',
    // batch after batch: the memory they free is kept for the next ones
    // (memory new to the process is slow to touch) until the download ends.
    std::shared_ptr<ProcessMemory::KeepFreedMemory> keepMemory = std::make_shared<ProcessMemory::KeepFreedMemory>();
    // Where each batch is: a request out (or waiting to be tried again), an
    // answer whose files are being written, or neither (not yet asked, or
    // written and being made durable, or done). A few of them at a time keep
    // the answers held in memory from growing with the catalogue.
    enum class Stage { idle, requested, writing };
    QList<Stage> stages;
    // The attempt under way of each batch, once asked for.
    QList<std::shared_ptr<BatchIntake>> intakes;
    int requested = 0;
    int beingWritten = 0;
    int finished = 0;
    int counted = 0;
    // Designs stored in the library folder: a design counts as downloaded
    // only then, not when an answer merely came.
    int stored = 0;
    QSet<QString> storedPaths;
    // Designs of the batches whose answers came whole, stored or not.
    QSet<QString> answeredPaths;
    // Entries the answers held, usable or not.
    int arrived = 0;
    // Why the last batch that failed all its attempts failed.
    QString failure;

    void setStage(int batch, Stage stage)
    {
        const auto count = [this](Stage s) -> int* {
            return s == Stage::requested ? &requested : s == Stage::writing ? &beingWritten : nullptr;
        };
        if (int* from = count(stages[batch]))
            --*from;
        if (int* to = count(stage))
            ++*to;
        stages[batch] = stage;
    }
};

// Makes the batches of one run durable and records them. Batches written
// while the disk is busy with an earlier one wait and then go together: one
// sync and one update of the record for all of them. Each sync made while
// files of other batches were being written held those writes up, and each
// update rewrites the whole record; one per batch put the last batch behind
// the syncs and records of all those before it.
struct DesignSyncManager::Recorder {
    using Record = std::function<std::optional<QString>(const QList<QPair<QString, qint64>>&)>;
    using Report = std::function<void(const std::optional<QString>& recordError)>;

    Record record;
    QThreadPool* pool = nullptr;

    std::mutex mutex;
    QList<QPair<QList<QPair<QString, qint64>>, Report>> waiting; // saved files, then whom to tell
    bool busy = false; // a sync and record are under way

    // Makes `saved` durable and records it, with whatever else is waiting,
    // then calls `report` with the error, if any (a failure is every waiting
    // batch's). On any thread; `report` runs on a thread of the pool.
    static void add(const std::shared_ptr<Recorder>& self, QList<QPair<QString, qint64>> saved, Report report)
    {
        {
            std::lock_guard lock(self->mutex);
            self->waiting.append({std::move(saved), std::move(report)});
            if (self->busy)
                return; // taken by the pass under way once it is done
            self->busy = true;
        }
        self->pool->start([self] { self->drain(); });
    }

private:
    void drain()
    {
        for (;;) {
            decltype(waiting) group;
            {
                std::lock_guard lock(mutex);
                if (waiting.isEmpty()) {
                    busy = false;
                    return;
                }
                group.swap(waiting);
            }
            QList<QPair<QString, qint64>> all;
            for (const auto& entry : group)
                all += entry.first;
            const std::optional<QString> error = record ? record(all) : std::nullopt;
            for (const auto& entry : group)
                entry.second(error);
        }
    }
};

// What the writers of one attempt of one batch share.
struct DesignSyncManager::BatchJoin {
    // Set when the attempt is asked for.
    QPointer<DesignSyncManager> guard;
    int batch = 0;
    int attempt = 0;
    QList<DesignReference> designs;
    std::function<std::optional<QString>(const Files&, QList<QPair<QString, qint64>>*)> save;
    std::shared_ptr<Recorder> recorder;
    bool classifyBytes = false;

    std::mutex mutex;
    int left = 0;        // groups being written
    bool closed = false; // no group comes any more
    std::optional<QString> error;
    QList<QPair<QString, qint64>> saved;
    QHash<QString, int> stored; // server path: index into designs
    QHash<QString, Classification> classified; // by server path
    // Set when the answer is all in.
    QHash<QString, QPair<int, QByteArray>> later;
    int arrived = 0;
    bool anyWrite = false;
    // Why the answer failed, after handing files over: those are written
    // and recorded all the same.
    std::optional<QString> answerError;

    // Classifies `design` (index into designs) and writes it when it reads
    // as a design; under no lock.
    void writeDesign(int index, const QString& path, const QByteArray& bytes);
};

// One attempt of one batch: its answer's files classified and written a
// group at a time as they are read, side by side, then made durable and
// recorded once for the whole batch.
struct DesignSyncManager::BatchIntake {
    int attempt = 0;
    // Main thread only.
    // Server path: index into the designs, for the designs asked for whose
    // path stays within the library folder (catalogue paths come from outside).
    QHash<QString, int> wanted;
    QSet<QString> seen; // the paths of the answer so far, asked for or not
    // A path the answer names again: its latest bytes, which win, written
    // once everything before them is.
    QHash<QString, QPair<int, QByteArray>> later;
    bool closed = false;   // the whole answer is in (or it failed)
    bool anyWrite = false; // a file was handed to the writers
    std::shared_ptr<BatchJoin> join = std::make_shared<BatchJoin>();
};

struct DesignSyncManager::IndexRun {
    int total = 0;
    int chunksLeft = 0;
    int counted = 0;
    std::function<void()> done;
};

struct DesignSyncManager::ChunkResult {
    struct Entry {
        QString id;
        QString path;
        Classification classification;
    };
    QList<Entry> entries;
};


DesignSyncManager::DesignSyncManager(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment))
{
    if (env_.maxBatchesInFlight < 1)
        env_.maxBatchesInFlight = 1;
    writer_.setMaxThreadCount(std::max(1, env_.writeThreads) + 1);
    readers_.setMaxThreadCount(std::max(1, env_.maxReadThreads));
    recorders_.setMaxThreadCount(2 * env_.maxBatchesInFlight);
    classificationWriter_.setMaxThreadCount(1);
    mapWriter_.setMaxThreadCount(1);
    setDownloadProgress(1.0);
    setClassifyProgress(1.0);
    loadStores();
}

DesignSyncManager::~DesignSyncManager()
{
    // Files already written from answers still coming are made durable and
    // recorded before the end, as every file written is.
    if (syncRun_) {
        for (const std::shared_ptr<BatchIntake>& intake : syncRun_->intakes) {
            if (intake && !intake->closed && intake->anyWrite)
                closeIntake(*intake, QStringLiteral("cancelled"));
        }
    }
    waitForClassificationSaved();
    mapWriter_.waitForDone();
    writer_.waitForDone();
    recorders_.waitForDone(); // the writers hand batches over to them
    readers_.waitForDone();
    RecycledBuffers::shared().clear();
}

// Handing the kept memory back takes tens of milliseconds, and meanwhile
// holds up the other threads of the process now and then: not on the main
// thread, and once no answer is left to read, while the last batches wait
// for the disk rather than while the classification after them runs.
void DesignSyncManager::releaseKeptMemory(SyncRun& run)
{
    writer_.start([keep = std::move(run.keepMemory)]() mutable {
        RecycledBuffers::shared().clear();
        keep.reset();
    });
}

DesignSyncManager::Classification DesignSyncManager::classifyDesign(const QByteArray& documentBytes)
{
    return DesignClassifier::classify(documentBytes);
}

// ---- published values ------------------------------------------------------

void DesignSyncManager::setProgress(double value)
{
    progress_ = value;
    emit progressChanged(value);
}

void DesignSyncManager::setDownloadProgress(double value)
{
    downloadProgress_ = value;
    emit downloadProgressChanged(value);
}

void DesignSyncManager::setClassifyProgress(double value)
{
    classifyProgress_ = value;
    emit classifyProgressChanged(value);
}

void DesignSyncManager::setDownloadProcessed(int value)
{
    downloadProcessed_ = value;
    emit downloadProcessedChanged(value);
}

void DesignSyncManager::setDownloadTotal(int value)
{
    downloadTotal_ = value;
    emit downloadTotalChanged(value);
}

void DesignSyncManager::setClassifyProcessed(int value)
{
    classifyProcessed_ = value;
    emit classifyProcessedChanged(value);
}

void DesignSyncManager::setClassifyTotal(int value)
{
    classifyTotal_ = value;
    emit classifyTotalChanged(value);
}

void DesignSyncManager::setIsSyncing(bool value)
{
    isSyncing_ = value;
    DiagnosticLog::line(QStringLiteral("🟡 isSyncing → ") + boolText(value));
    emit isSyncingChanged(value);
}

void DesignSyncManager::setIsFinished(bool value)
{
    isFinished_ = value;
    emit isFinishedChanged(value);
}

void DesignSyncManager::setSearchTextByPath(const SearchTextMap& map)
{
    searchTextByPath_ = map;
    emit searchTextByPathChanged();
}

// ---- stores ------------------------------------------------------------------

void DesignSyncManager::loadStores()
{
    if (env_.settings) {
        // A stored list with any element that is not a string is ignored whole.
        const QStringList arc = env_.settings->stringListValue(QLatin1String(arcTextDesignIDsKey));
        const QStringList safe = env_.settings->stringListValue(QLatin1String(safeDesignIDsKey));
        designsWithArcText = QSet<QString>(arc.begin(), arc.end());
        safeDesignIDs = QSet<QString>(safe.begin(), safe.end());
        const QStringList unusable = env_.settings->stringListValue(QLatin1String(unusableDesignIDsKey));
        unusableDesignIDs_ = QSet<QString>(unusable.begin(), unusable.end());
        savedUnusableDesignIDs_ = unusableDesignIDs_;
    }

    const QString file = searchTextMapURL();
    if (file.isEmpty())
        return;
    // A map with any value that is not a string is ignored whole.
    const auto read = [](const QString& path) -> std::optional<SearchTextMap> {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
        if (!document.isObject())
            return std::nullopt;
        SearchTextMap map;
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            map.insert(it.key(), it.value().toString());
        }
        return map;
    };
    if (std::optional<SearchTextMap> kinds = read(QFileInfo(file).dir().filePath(QLatin1String(kindTextMapFileName))))
        kindTextByPath_ = std::move(*kinds);
    if (const std::optional<SearchTextMap> map = read(file))
        setSearchTextByPath(*map);
}

void DesignSyncManager::saveClassification()
{
    if (!env_.settings || classificationSaveDue_)
        return;
    // Callers change the sets one design at a time and save after each;
    // taking them once per turn keeps each change from copying whole sets.
    classificationSaveDue_ = true;
    QMetaObject::invokeMethod(this, &DesignSyncManager::writeClassification, Qt::QueuedConnection);
}

void DesignSyncManager::writeClassification()
{
    // One write at a time: while one waits for the disk, the sets keep
    // changing and the next write takes them as they are once it is done.
    // Copying them for every change (a pass changes them a chunk a turn)
    // copied the whole sets each turn and wrote the settings each time.
    if (!classificationSaveDue_ || classificationWriting_)
        return;
    classificationSaveDue_ = false;
    classificationWriting_ = true;
    // Sorting thousands of ids and writing the settings file (which waits
    // for the disk) stay off the main thread. Only one write is under way at
    // a time, so it takes the sets as they are now.
    QPointer<DesignSyncManager> guard(this);
    classificationWriter_.start(
        [arc = designsWithArcText, safe = safeDesignIDs, settings = env_.settings, guard] {
            settings->setStringList(QLatin1String(arcTextDesignIDsKey), sortedList(arc));
            settings->setStringList(QLatin1String(safeDesignIDsKey), sortedList(safe));
            settings->sync();
            onMainThread(guard, [](DesignSyncManager* self) {
                self->classificationWriting_ = false;
                self->writeClassification();
            });
        });
}

void DesignSyncManager::saveUnusableDesigns()
{
    // Written only when it changed: the store waits for a write of the other
    // settings under way, and a sync that brings every design changes
    // nothing here.
    if (!env_.settings || unusableDesignIDs_ == savedUnusableDesignIDs_)
        return;
    env_.settings->setStringList(QLatin1String(unusableDesignIDsKey), sortedList(unusableDesignIDs_));
    savedUnusableDesignIDs_ = unusableDesignIDs_;
}

void DesignSyncManager::waitForClassificationSaved()
{
    // The write under way, then the latest sets if they changed since.
    classificationWriter_.waitForDone();
    classificationWriting_ = false;
    writeClassification();
    classificationWriter_.waitForDone();
}

QString DesignSyncManager::searchTextMapURL() const
{
    const QString folder = env_.libraryFolder ? env_.libraryFolder() : QString();
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QLatin1String(searchTextMapFileName));
}

void DesignSyncManager::saveSearchTextMap()
{
    // After any write handed to the map's own thread, which would otherwise
    // land after this one.
    mapWriter_.waitForDone();
    writeTextMaps(searchTextMapURL(), searchTextByPath_, kindTextByPath_);
}

void DesignSyncManager::saveSearchTextMapAside()
{
    // The maps grow with the catalogue: made into text and written (each
    // waits for the disk) on a thread of their own, one write after the
    // other, so the end of a sync holds neither the main thread nor the
    // news that the sync is done. The maps are shared, not copied.
    mapWriter_.start([file = searchTextMapURL(), search = searchTextByPath_, kinds = kindTextByPath_] {
        writeTextMaps(file, search, kinds);
    });
}

void DesignSyncManager::writeTextMaps(const QString& file, const SearchTextMap& search, const SearchTextMap& kinds)
{
    if (file.isEmpty())
        return;
    const auto failed = [](const QString& why) { DiagnosticLog::line(QStringLiteral("⚠️ Failed to save searchText map: ") + why); };
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("cannot create the folder ") + folder);

    const auto write = [&failed](const QString& path, const SearchTextMap& map) {
        const QByteArray json = jsonObjectText(map);
        // Written aside and renamed into place: a crash never leaves half a map.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return failed(out.errorString());
        if (out.write(json) != json.size())
            return failed(out.errorString());
        if (!out.commit())
            return failed(out.errorString());
    };
    // Only designs that name their kind have one; none, no file.
    if (!kinds.isEmpty())
        write(QDir(folder).filePath(QLatin1String(kindTextMapFileName)), kinds);
    write(file, search);
}

// ---- deciding ----------------------------------------------------------------

QList<DesignReference> DesignSyncManager::unclassifiedFiles(const QList<DesignReference>& files) const
{
    QList<DesignReference> out;
    for (const DesignReference& design : files) {
        if (!designsWithArcText.contains(design.id) && !safeDesignIDs.contains(design.id))
            out.append(design);
    }
    return out;
}

void DesignSyncManager::beginInitialSyncIfNeeded(const QList<DesignReference>& files)
{
    const bool require = env_.requireInitialDesignSync ? env_.requireInitialDesignSync() : true;
    const bool completed = env_.hasCompletedInitialDesignSync ? env_.hasCompletedInitialDesignSync() : false;
    DiagnosticLog::line(QStringLiteral("📥 beginInitialSyncIfNeeded – files=%1 requireInitialDesignSync=%2 hasCompleted=%3")
                .arg(files.size())
                .arg(boolText(require), boolText(completed)));
    setProgress(0.15);
    DiagnosticLog::line(QStringLiteral("  requireInitialDesignSync = %1, hasCompletedInitialDesignSync = %2, isSyncing = %3, "
                           "isFinished = %4")
                .arg(boolText(require), boolText(completed), boolText(isSyncing_), boolText(isFinished_)));

    const QList<DesignReference> unclassified = unclassifiedFiles(files);
    if (!unclassified.isEmpty()) {
        if (!require || isRunning() || isFinished_)
            return;
        if (completed) {
            // A complete library still lacks the designs that could not be
            // used: they are asked for again without holding anything up.
            QList<DesignReference> again;
            for (const DesignReference& design : files) {
                if (unusableDesignIDs_.contains(design.id))
                    again.append(design);
            }
            if (again.isEmpty())
                return;
            DiagnosticLog::line(QStringLiteral("🔁 DesignSyncManager: asking again for %1 unusable designs").arg(again.size()));
            quiet_ = true;
            QPointer<DesignSyncManager> guard(this);
            onMainThread(guard, [again](DesignSyncManager* self) { self->performSync(again); });
            return;
        }
        setIsSyncing(true);
        setDownloadProgress(0.0);
        setClassifyProgress(0.0);
        setProgress(0.0);
        setProgress(0.3);
        DiagnosticLog::line(QStringLiteral("🚀 DesignSyncManager: Starting initial design sync (%1 files)…").arg(files.size()));
        QPointer<DesignSyncManager> guard(this);
        onMainThread(guard, [unclassified](DesignSyncManager* self) { self->performSync(unclassified); });
        return;
    }

    DiagnosticLog::line(QStringLiteral("✅ All designs already classified (banned=%1, safe=%2).")
                .arg(designsWithArcText.size())
                .arg(safeDesignIDs.size()));
    // Every design classified, but the first synchronisation never marked
    // complete (a run that failed after storing them all): the stored
    // designs are read and judged again, and the mark follows from them.
    const bool markDue = require && !completed;
    if (!markDue && !designsWithArcText.isEmpty() && !searchTextByPath_.isEmpty())
        return;
    if (markDue && (isRunning() || isFinished_))
        return;
    DiagnosticLog::line(QStringLiteral("ℹ️ designsWithArcText is empty – performing verification indexing…"));
    startVerification(files);
}

void DesignSyncManager::retry(const QList<DesignReference>& files)
{
    if (!failure_ || isSyncing_)
        return;
    failure_.reset();
    setIsFinished(false);
    beginInitialSyncIfNeeded(files);
}

void DesignSyncManager::startVerification(const QList<DesignReference>& files)
{
    setIsSyncing(true);
    setProgress(0.0);
    allBatchesSucceeded_ = true;
    QPointer<DesignSyncManager> guard(this);
    onMainThread(guard, [files](DesignSyncManager* self) {
        QPointer<DesignSyncManager> inner(self);
        self->performArcIndexing(files, [inner] {
            if (inner)
                inner->finishSync();
        });
    });
}

// ---- downloading -------------------------------------------------------------

void DesignSyncManager::performSync(const QList<DesignReference>& files)
{
    const int n = int(files.size());
    DiagnosticLog::line(QStringLiteral("🔄 DesignSyncManager: performSync started – total files = %1").arg(n));
    if (syncRun_) {
        DiagnosticLog::line(QStringLiteral("⚠️ DesignSyncManager: a synchronisation is already running"));
        return;
    }
    allBatchesSucceeded_ = true;
    failure_.reset();
    notice_.reset();
    unusableCount_ = 0;

    if (env_.createLibraryFolder) {
        if (const auto error = env_.createLibraryFolder())
            DiagnosticLog::warning(QStringLiteral("DesignSyncManager: unable to create backup folder – ") + *error);
    }

    QPointer<DesignSyncManager> guard(this);
    if (n == 0) {
        performArcIndexing({}, [guard] {
            if (guard)
                guard->finishSync();
        });
        return;
    }

    auto run = std::make_unique<SyncRun>();
    // A design a catalogue lists twice is asked for, stored and counted once.
    QSet<QString> listed;
    for (const DesignReference& design : files) {
        if (!listed.contains(design.path)) {
            listed.insert(design.path);
            run->files.append(design);
        }
    }
    if (env_.beginWriting)
        run->writing = env_.beginWriting();
    run->recorder = std::make_shared<Recorder>();
    run->recorder->record = run->writing.recordFiles;
    run->recorder->pool = &recorders_;
    const int distinct = int(run->files.size());
    for (int s = 0; s < distinct; s += batchSize)
        run->batches.append(run->files.mid(s, std::min(batchSize, distinct - s)));
    run->stages.fill(SyncRun::Stage::idle, run->batches.size());
    run->intakes.resize(run->batches.size());
    run->classifyWhileWriting = !env_.filterOutArcDesigns || env_.filterOutArcDesigns();
    syncRun_ = std::move(run);

    setDownloadTotal(distinct);
    setDownloadProcessed(0);
    setProgress(0.3);
    DiagnosticLog::line(QStringLiteral("🚀 Dispatching %1 batches in parallel (%2 files each)…")
                .arg(syncRun_->batches.size())
                .arg(batchSize));
    dispatchBatches();
}

// Keeps at most a few requests out and a few answers being written, so the
// answers held in memory do not grow with the catalogue. The next request
// goes out as soon as an answer is in: the server prepares it while the
// previous answer's files are written.
void DesignSyncManager::dispatchBatches()
{
    SyncRun& run = *syncRun_;
    const int most = env_.maxBatchesInFlight;
    while (run.requested < most && run.requested + run.beingWritten < 2 * most && run.nextBatch < run.batches.size()) {
        run.setStage(run.nextBatch, SyncRun::Stage::requested);
        requestBatch(run.nextBatch++, 1);
    }
}

void DesignSyncManager::requestBatch(int batch, int attempt)
{
    QStringList paths;
    auto intake = std::make_shared<BatchIntake>();
    intake->attempt = attempt;
    BatchJoin& join = *intake->join;
    join.guard = this;
    join.batch = batch;
    join.attempt = attempt;
    join.designs = syncRun_->batches[batch];
    join.save = syncRun_->writing.writeFiles;
    join.recorder = syncRun_->recorder;
    join.classifyBytes = syncRun_->classifyWhileWriting;
    for (int i = 0; i < join.designs.size(); ++i) {
        paths.append(serverPath(join.designs[i]));
        if (LibraryPath::isSafeRelativePath(join.designs[i].path))
            intake->wanted.insert(paths.last(), i);
    }
    syncRun_->intakes[batch] = std::move(intake);

    QPointer<DesignSyncManager> guard(this);
    auto deliver = [guard, batch, attempt](BatchAnswer answer) {
        auto shared = std::make_shared<BatchAnswer>(std::move(answer));
        onMainThread(guard, [batch, attempt, shared](DesignSyncManager* self) {
            self->batchAnswered(batch, attempt, std::move(*shared));
        });
    };
    if (!env_.downloadBatch) {
        deliver(BatchAnswer{QStringLiteral("no content service"), {}});
        return;
    }
    auto received = [guard, batch] {
        onMainThread(guard, [batch](DesignSyncManager* self) { self->batchReceived(batch); });
    };
    auto arrived = [guard, batch, attempt](Files files) {
        auto shared = std::make_shared<Files>(std::move(files));
        onMainThread(guard, [batch, attempt, shared](DesignSyncManager* self) {
            self->batchFilesArrived(batch, attempt, std::move(*shared));
        });
    };
    env_.downloadBatch(paths, std::move(received), std::move(arrived), std::move(deliver));
}

// The answer is in and being read: it now holds memory as a batch being
// written does, and its request slot is free for the next one.
void DesignSyncManager::batchReceived(int batch)
{
    if (!syncRun_ || syncRun_->stages[batch] != SyncRun::Stage::requested)
        return;
    syncRun_->setStage(batch, SyncRun::Stage::writing);
    dispatchBatches();
}

void DesignSyncManager::batchFilesArrived(int batch, int attempt, Files files)
{
    if (!syncRun_)
        return;
    BatchIntake* intake = syncRun_->intakes[batch].get();
    if (!intake || intake->attempt != attempt || intake->closed)
        return;
    writeArrived(*intake, std::move(files));
}

void DesignSyncManager::writeArrived(BatchIntake& intake, Files files)
{
    struct Design {
        int index; // into designs
        QString serverPath;
        QByteArray bytes;
    };
    // Designs the answer lacks are skipped, and so are paths not asked for.
    QList<Design> group;
    group.reserve(files.size());
    for (auto& [path, data] : files) {
        const auto it = intake.wanted.constFind(path);
        if (intake.seen.contains(path)) {
            if (it != intake.wanted.constEnd())
                intake.later.insert(path, {*it, std::move(data)}); // the later one wins
            continue;
        }
        intake.seen.insert(path);
        if (it != intake.wanted.constEnd())
            group.append({*it, path, std::move(data)});
    }
    files.clear();
    const auto join = intake.join;
    if (group.isEmpty() || !join->save)
        return;
    intake.anyWrite = true;

    // Slices of a batch's share of the writers, side by side: each atomic
    // write waits for the disk, so several at once go faster.
    const qsizetype slices = std::max(1, env_.writeThreads);
    const qsizetype per = std::max<qsizetype>(1, (join->designs.size() + slices - 1) / slices);
    {
        std::lock_guard lock(join->mutex);
        join->left += int((group.size() + per - 1) / per);
    }
    for (qsizetype s = 0; s < group.size(); s += per) {
        writer_.start([join, part = group.mid(s, per)]() mutable {
            for (Design& design : part) {
                join->writeDesign(design.index, design.serverPath, design.bytes);
                // Written (or refused): its buffer takes the next designs read.
                RecycledBuffers::shared().give(std::move(design.bytes));
            }
            std::unique_lock lock(join->mutex);
            if (--join->left > 0 || !join->closed)
                return;
            lock.unlock();
            finishBatchWriting(join);
        });
    }
}

void DesignSyncManager::BatchJoin::writeDesign(int index, const QString& path, const QByteArray& bytes)
{
    // A design counts as downloaded only once it reads as one: a design cut
    // short or bytes that are no design are not stored (an older copy
    // stays), not classified, and so asked for again by the next run. One
    // reading of each design tells both whether it is one and its
    // classification, while its bytes are at hand.
    {
        // A batch stops being written at its first failure, as a slice
        // stops at its first file that cannot be written.
        std::lock_guard lock(mutex);
        if (error)
            return;
    }
    auto classification = DesignClassifier::classifyUsable(bytes);
    if (!classification) {
        // Not written: what is stored is what is judged, so a broken copy
        // the answer names after a whole one leaves the whole one counted.
        return;
    }
    QList<QPair<QString, qint64>> written;
    const std::optional<QString> failed = save({{path, bytes}}, &written);
    std::lock_guard lock(mutex);
    saved += written;
    if (failed) {
        if (!error)
            error = failed;
        return;
    }
    stored.insert(path, index);
    if (classifyBytes)
        classified.insert(path, std::move(*classification));
}

void DesignSyncManager::finishBatchWriting(const std::shared_ptr<BatchJoin>& join)
{
    // Paths the answer named twice: the later copy, once the earlier is written.
    for (auto it = join->later.cbegin(); it != join->later.cend(); ++it)
        join->writeDesign(it.value().first, it.key(), it.value().second);
    join->later.clear();
    if (!join->error)
        join->error = join->answerError;

    const int batch = join->batch;
    const int attempt = join->attempt;
    const int count = int(join->designs.size());
    const int arrived = join->arrived;
    auto report = [join, batch, attempt, count, arrived] {
        // What was stored counts even when the attempt then failed (an
        // answer cut off keeps the designs that arrived whole before it).
        auto classified = std::make_shared<ChunkResult>();
        QStringList storedPaths;
        // In batch order.
        QList<int> indices(join->stored.cbegin(), join->stored.cend());
        std::sort(indices.begin(), indices.end());
        for (int index : indices) {
            const DesignReference& design = join->designs[index];
            storedPaths.append(design.path);
            if (const auto it = join->classified.constFind(serverPath(design)); it != join->classified.constEnd())
                classified->entries.append({design.id, design.path, *it});
        }
        onMainThread(join->guard, [batch, attempt, count, arrived, error = join->error, classified,
                                   storedPaths = std::move(storedPaths)](DesignSyncManager* self) {
            if (error) {
                self->keepStored(classified.get(), storedPaths);
                self->batchAttemptFailed(batch, attempt, *error);
            } else {
                self->batchDone(batch, count, true, classified.get(), storedPaths, arrived);
            }
        });
    };
    // Nothing of the answer was usable (designs left out, named otherwise
    // than asked, or with data that did not decode): none is stored.
    if (!join->anyWrite)
        return report();
    // What was written before a failure is recorded all the same. Making the
    // batch durable and recording it need not hold up the next request, nor
    // the writing of the next answers: it waits for the disk, which may be
    // busy with what others wrote, on threads of its own.
    if (!join->error)
        onMainThread(join->guard, [batch](DesignSyncManager* self) { self->batchWritten(batch); });
    Recorder::add(join->recorder, join->saved, [join, report](const std::optional<QString>& recordError) {
        if (recordError && !join->error)
            join->error = recordError;
        report();
    });
}

void DesignSyncManager::batchAnswered(int batch, int attempt, BatchAnswer answer)
{
    if (!syncRun_)
        return;
    const std::shared_ptr<BatchIntake> intake = syncRun_->intakes[batch];
    if (!intake || intake->attempt != attempt || intake->closed)
        return;
    if (!answer.error) {
        syncRun_->setStage(batch, SyncRun::Stage::writing);
        dispatchBatches();
        writeArrived(*intake, std::move(answer.files));
    }
    if (!intake->join->save && !answer.error)
        answer.error = QStringLiteral("no library folder service");
    // Nothing handed to the writers: the attempt failed as it stands.
    if (answer.error && !intake->anyWrite) {
        intake->closed = true;
        return batchAttemptFailed(batch, attempt, *answer.error);
    }
    closeIntake(*intake, answer.error);
}

void DesignSyncManager::closeIntake(BatchIntake& intake, const std::optional<QString>& answerError)
{
    intake.closed = true;
    const std::shared_ptr<BatchJoin> join = intake.join;
    {
        std::lock_guard lock(join->mutex);
        join->closed = true;
        join->arrived = int(intake.seen.size());
        join->later = std::move(intake.later);
        join->anyWrite = intake.anyWrite || !join->later.isEmpty();
        join->answerError = answerError;
        if (join->left > 0)
            return; // the last group written finishes the batch
    }
    writer_.start([join] { finishBatchWriting(join); });
}

void DesignSyncManager::batchWritten(int batch)
{
    if (!syncRun_ || syncRun_->stages[batch] != SyncRun::Stage::writing)
        return;
    syncRun_->setStage(batch, SyncRun::Stage::idle);
    dispatchBatches();
    const SyncRun& run = *syncRun_;
    if (run.nextBatch == run.batches.size() && run.requested == 0 && run.beingWritten == 0)
        releaseKeptMemory(*syncRun_);
}

void DesignSyncManager::batchAttemptFailed(int batch, int attempt, const QString& error)
{
    DiagnosticLog::line(QStringLiteral("⚠️ Batch attempt %1 failed – %2").arg(attempt).arg(error));
    QPointer<DesignSyncManager> guard(this);
    auto next = [guard, batch, attempt, error] {
        if (!guard || !guard->syncRun_)
            return;
        if (attempt >= maxAttempts) {
            guard->syncRun_->failure = error;
            guard->batchDone(batch, 0, false, nullptr, {}, 0);
        } else {
            // Asked for again, whether its answer, its writing or its
            // record failed.
            guard->syncRun_->setStage(batch, SyncRun::Stage::requested);
            guard->requestBatch(batch, attempt + 1);
        }
    };
    if (env_.pause)
        env_.pause(retryPause, this, std::move(next));
    else
        QTimer::singleShot(retryPause, this, std::move(next));
}

void DesignSyncManager::keepStored(const ChunkResult* classified, const QStringList& storedPaths)
{
    if (!syncRun_)
        return;
    SyncRun& run = *syncRun_;
    for (const QString& path : storedPaths)
        run.storedPaths.insert(path);
    run.stored = int(run.storedPaths.size());
    if (classified) {
        for (const ChunkResult::Entry& entry : classified->entries)
            run.known->byPath.insert(entry.path, entry.classification);
    }
}

void DesignSyncManager::batchDone(int batch, int count, bool succeeded, const ChunkResult* classified,
                                  const QStringList& storedPaths, int arrived)
{
    keepStored(classified, storedPaths);
    SyncRun& run = *syncRun_;
    if (succeeded) {
        for (const DesignReference& design : run.batches[batch])
            run.answeredPaths.insert(design.path);
    }
    run.setStage(batch, SyncRun::Stage::idle);
    ++run.finished;
    run.counted += count;
    run.arrived += arrived;
    if (!succeeded)
        allBatchesSucceeded_ = false;

    const int n = int(run.files.size());
    setDownloadProcessed(run.stored);
    setDownloadProgress(double(run.counted) / double(n));
    setProgress(0.3 + 0.5 * downloadProgress_);

    if (run.finished == run.batches.size())
        endDownloadStage();
    else
        dispatchBatches();
}

void DesignSyncManager::endDownloadStage()
{
    const std::unique_ptr<SyncRun> run = std::move(syncRun_);
    releaseKeptMemory(*run);
    const int n = int(run->files.size());
    setDownloadProcessed(run->stored);
    setDownloadProgress(1.0);
    DiagnosticLog::line(QStringLiteral("✅ download done %1/%2").arg(run->stored).arg(n));
    // Answers came for these, but nothing of them could be stored: one list,
    // which both the count and the notice are told from.
    QList<DesignReference> unusable;
    for (const DesignReference& design : run->files) {
        if (run->storedPaths.contains(design.path))
            unusableDesignIDs_.remove(design.id);
        else if (run->answeredPaths.contains(design.path))
            unusable.append(design);
    }
    unusableCount_ = int(unusable.size());
    // What the library already holds from earlier runs keeps it usable
    // whatever this run brought.
    const bool libraryUsable = run->stored > 0 || !designsWithArcText.isEmpty() || !safeDesignIDs.isEmpty()
                               || (env_.hasCompletedInitialDesignSync && env_.hasCompletedInitialDesignSync());
    if (!allBatchesSucceeded_) {
        failure_ = run->failure;
    } else if (!libraryUsable) {
        // Nothing usable at all: the run fails as a dropped connection does,
        // and the next start tries again.
        allBatchesSucceeded_ = false;
        failure_ = run->arrived == 0 ? (n == 1 ? QStringLiteral("The 1 design asked for did not arrive.")
                                               : QStringLiteral("None of the %1 designs asked for arrived.").arg(n))
                   : run->arrived == 1 ? QStringLiteral("The 1 design that arrived could not be used.")
                                       : QStringLiteral("None of the %1 designs that arrived could be used.")
                                             .arg(run->arrived);
    } else if (!unusable.isEmpty() && allBatchesSucceeded_) {
        // Everything that could be had is in: the library is complete and
        // usable without these, which are left out of the browsers and asked
        // for again at each start until they arrive whole.
        for (const DesignReference& design : unusable)
            unusableDesignIDs_.insert(design.id);
        if (!quiet_)
            notice_ = unusableNotice(unusable);
    }
    saveUnusableDesigns();
    if (unusableCount_ > 0)
        DiagnosticLog::line(QStringLiteral("⚠️ DesignSyncManager: %1 of %2 designs could not be used")
                                .arg(unusableCount_)
                                .arg(n));
    setProgress(0.8);

    QPointer<DesignSyncManager> guard(this);
    classify(run->files, run->known, [guard] {
        if (guard)
            guard->finishSync();
    });
}

// ---- classifying -------------------------------------------------------------

void DesignSyncManager::performArcIndexing(const QList<DesignReference>& files, std::function<void()> done)
{
    classify(files, nullptr, std::move(done));
}

void DesignSyncManager::classify(const QList<DesignReference>& files, std::shared_ptr<const KnownClassifications> known,
                                 std::function<void()> done)
{
    const int n = int(files.size());
    DiagnosticLog::line(QStringLiteral("🔄 DesignSyncManager: performArcIndexing started – total files = %1").arg(n));
    const auto finish = [&done] {
        if (done)
            done();
    };
    if (env_.filterOutArcDesigns && !env_.filterOutArcDesigns())
        return finish();
    const QString folder = env_.libraryFolder ? env_.libraryFolder() : QString();
    if (folder.isEmpty())
        return finish();
    if (indexRun_) {
        DiagnosticLog::line(QStringLiteral("⚠️ DesignSyncManager: a classification pass is already running"));
        return finish();
    }
    setClassifyTotal(n);
    if (n == 0)
        return finish();

    auto run = std::make_unique<IndexRun>();
    run->total = n;
    run->done = std::move(done);
    run->chunksLeft = (n + chunkSize - 1) / chunkSize;
    indexRun_ = std::move(run);

    // Resolved once for the whole pass, not once per design.
    auto layouts = std::make_shared<LibraryPath::Root>(QDir(folder).filePath(QStringLiteral("Layouts")),
                                                       LibraryPath::Root::Mode::read);
    // Reads the designs of `chunk` from the library folder and classifies them.
    const auto read = [layouts](const QList<DesignReference>& chunk, ChunkResult& result) {
        for (const DesignReference& design : chunk) {
            // Catalogue paths come from outside: never read beyond the library.
            const auto path = layouts->resolve(design.path);
            if (!path)
                continue;
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly))
                continue; // not downloaded: stays unclassified
            const QByteArray bytes = file.readAll();
            // A stored file that is no design (cut short by an earlier
            // run) stays unclassified, so a run fetches it again.
            if (file.error() != QFileDevice::NoError)
                continue;
            if (auto classification = DesignClassifier::classifyUsable(bytes))
                result.entries.append({design.id, design.path, *classification});
        }
    };
    QPointer<DesignSyncManager> guard(this);
    const auto readOnWorker = [this, guard, read](QList<DesignReference> chunk, std::shared_ptr<ChunkResult> result) {
        readers_.start([guard, read, chunk = std::move(chunk), result] {
            read(chunk, *result);
            onMainThread(guard, [result](DesignSyncManager* self) { self->chunkClassified(result); });
        });
    };
    for (int s = 0; s < n; s += chunkSize) {
        QList<DesignReference> chunk = files.mid(s, std::min(chunkSize, n - s));
        if (!known) {
            readOnWorker(std::move(chunk), std::make_shared<ChunkResult>());
            continue;
        }
        // The designs classified as they were downloaded are taken a chunk
        // a turn on the main thread: only the others go to a reader.
        onMainThread(guard, [chunk = std::move(chunk), known, readOnWorker](DesignSyncManager* self) {
            auto result = std::make_shared<ChunkResult>();
            QList<DesignReference> unread;
            for (const DesignReference& design : chunk) {
                if (const auto it = known->byPath.constFind(design.path); it != known->byPath.constEnd())
                    result->entries.append({design.id, design.path, *it});
                else
                    unread.append(design);
            }
            if (unread.isEmpty())
                self->chunkClassified(result);
            else
                readOnWorker(std::move(unread), std::move(result));
        });
    }
}

void DesignSyncManager::chunkClassified(const std::shared_ptr<ChunkResult>& result)
{
    if (!indexRun_)
        return;
    IndexRun& run = *indexRun_;

    bool searchTextsChanged = false;
    for (const ChunkResult::Entry& entry : result->entries) {
        if (entry.classification.hasArcText)
            designsWithArcText.insert(entry.id);
        else
            safeDesignIDs.insert(entry.id);
        if (entry.classification.searchText) {
            searchTextByPath_.insert(entry.path, *entry.classification.searchText);
            searchTextsChanged = true;
        }
        if (entry.classification.kindText) {
            kindTextByPath_.insert(entry.path, *entry.classification.kindText);
            searchTextsChanged = true;
        }
    }
    // Once per chunk, not once per design: both lists are written whole.
    if (!result->entries.isEmpty())
        saveClassification();
    if (searchTextsChanged)
        emit searchTextByPathChanged();

    run.counted += int(result->entries.size());
    setClassifyProcessed(run.counted);
    setClassifyProgress(double(run.counted) / double(run.total));
    setProgress(0.8 + 0.2 * classifyProgress_);

    if (--run.chunksLeft > 0)
        return;
    const std::unique_ptr<IndexRun> ended = std::move(indexRun_);
    setClassifyProcessed(ended->total);
    setClassifyProgress(1.0);
    setProgress(1.0);
    DiagnosticLog::line(QStringLiteral("✅ classify done %1/%2").arg(ended->counted).arg(ended->total));
    if (ended->done)
        ended->done();
}

// ---- finishing ---------------------------------------------------------------

void DesignSyncManager::finishSync()
{
    // A quiet run ends as it ran, with nothing to show and no failure.
    const bool quiet = std::exchange(quiet_, false);
    if (quiet) {
        // What failed is tried again at the next start, still quietly.
        failure_.reset();
        allBatchesSucceeded_ = true;
    }
    saveClassification();
    if (!quiet)
        setIsSyncing(false);
    setIsFinished(true);
    setProgress(1.0);

    QPointer<DesignSyncManager> guard(this);
    onMainThread(guard, [](DesignSyncManager* self) {
        if (self->env_.applyKindTexts)
            self->env_.applyKindTexts(self->kindTextByPath_);
        if (self->env_.applySearchTexts)
            self->env_.applySearchTexts(self->searchTextByPath_);
        self->saveSearchTextMapAside();
    });

    if (allBatchesSucceeded_) {
        if (env_.setHasCompletedInitialDesignSync)
            env_.setHasCompletedInitialDesignSync(true);
    } else {
        DiagnosticLog::line(QStringLiteral("⚠️ DesignSyncManager: some designs could not be downloaded – the next start "
                               "fetches them again"));
    }
    if (env_.notificationCenter)
        env_.notificationCenter->post(QLatin1String(completedNotificationName), {}, this);
}

#include "moc_DesignSyncManager.cpp"
