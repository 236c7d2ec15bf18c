#pragma once

#include "library/ContentType.h"
#include "library/SOAPService.h"
#include "library/ThumbnailItem.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class EditorDocument;
class LibraryServices;
class QThreadPool;

// Turns a chosen catalogue design or blank into an open document: found in
// the library folder, or downloaded from the content web service and written
// there first, then read through the controller's open in the background and
// handed, once it is a document, to whoever shows it in a window.
//
// Main thread. The download, the write and the reading run elsewhere and
// come back by queued call, so nothing here grows with the design's size.
// A failure is logged and shown as "Cannot Open Document" naming the item.
class CatalogueOpener : public QObject {
    Q_OBJECT
public:
    // The file name as the library and the server keep it: ".jpg" names
    // stand for ".pdf" files. Mapped once, for the presence check, the write,
    // the open and the request alike.
    static QString storedFileName(const QString& catalogueName);
    // The item's path below the library folder and on the server: the
    // catalogue's folder, the category that holds the file, the file name.
    static QString relativePath(ContentType type, const ThumbnailItem& item);
    // How the grids name an item: its file name without any ".qmrf".
    static QString displayName(const ContentFile& file);
    // The caption a cell shows under an item's picture, and the name a
    // screen reader hears for it: the file name without its extension or the
    // catalogue's codes ("Balloon.jpg" is "Balloon").
    static QString caption(const QString& fileName);

    struct Environment {
        // The library folder; none when it has no location.
        std::function<std::optional<QString>()> libraryFolder;
        // One DownloadImageDataMAC for `serverPath`; the progress handler may
        // be called on any thread, also after the future has finished.
        std::function<QFuture<QByteArray>(const QString& serverPath, SOAPService::ProgressHandler)> download;
        // Where the downloaded bytes are written (the library's workers).
        QThreadPool* workers = nullptr;
        // A new document object, not yet open.
        std::function<std::unique_ptr<EditorDocument>()> makeDocument;
        // Shows a document that has opened (its wrapper exists) in a window.
        std::function<void(std::unique_ptr<EditorDocument>)> openEditor;
        // The one alert style: title, text naming the item, the reason.
        std::function<void(const QString& title, const QString& text, const QString& reason)> alert;
    };

    // The library's own folder, content service and workers; the rest unset.
    static Environment fromLibrary(LibraryServices& library);

    // How one open went, for the tool and tests.
    struct Outcome {
        QUuid id;
        QString localPath;
        bool downloaded = false;
        std::optional<QString> failure; // the reason, when nothing opened
    };

    explicit CatalogueOpener(Environment environment, QObject* parent = nullptr);
    ~CatalogueOpener() override;

    // Opens the item of catalogue `type`. Graphics items and an item whose
    // download is still under way are ignored: false. The outcome arrives by
    // `finished`.
    bool open(ContentType type, const ThumbnailItem& item);
    bool isDownloading(const QUuid& id) const { return downloading_.contains(id); }
    const Environment& environment() const { return env_; }

signals:
    // The fraction received of the item's download: 0.01 when it starts,
    // reports while it arrives, 1 when it has arrived, 0 when it is over.
    // Reports that come after the end are dropped.
    void progressChanged(const QUuid& id, double fraction);
    void finished(const CatalogueOpener::Outcome& outcome);

private:
    void openStored(const QUuid& id, const QString& name, const QString& path, bool downloaded);
    void fail(Outcome outcome, const QString& name, const QString& reason);
    void endDownload(const QUuid& id);

    Environment env_;
    QSet<QUuid> downloading_;
    // Downloads whose answer has not come yet: the only ones whose reports count.
    QSet<QUuid> receiving_;
    // Documents read in the background, until they open or fail.
    std::unordered_map<EditorDocument*, std::unique_ptr<EditorDocument>> reading_;
};
