#pragma once

#include "document/QMRFFile.h"
#include "library/ContentType.h"
#include "library/SOAPService.h"
#include "library/ThumbnailItem.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class EditingContext;
class EditorWrapper;
class QMRFFileHandler;
class QThreadPool;
class QTimer;

// The enlarged preview's pictures of one catalogue design or blank: every
// panel as the design itself shows it, not the catalogue's small
// thumbnail.
//
// The design is found in the library folder, or downloaded and stored there
// first (the opener's one path mapping, written through LibraryFiles); read
// and parsed on a worker; installed in a private document controller without
// any open announcement, so no editor reacts; that controller fetches the
// pictures of the sites, and the load waits for its own announcement or the
// site-image wait at the latest. Each panel then takes the first of: the
// stored preview at its position, the preview the document names for it
// (its thumbnailBase64), the panel drawn at 72 dpi on a worker with the
// pictures fetched so far, the warning symbol.
//
// Main thread. Only the latest load writes the state: a retry replaces a load
// still running, whose late result is dropped. The loading timer only moves
// the progress; the load alone ends loading.
class PanelPreviewLoader : public QObject {
    Q_OBJECT
public:
    // Where a panel's picture came from.
    enum class Source { stored, layout, rendered, symbol };
    static QString sourceName(Source source);

    struct PanelImage {
        QImage image;
        Source source = Source::stored;
    };

    struct Environment {
        // The library folder; none when it has no location.
        std::function<std::optional<QString>()> libraryFolder;
        // One DownloadImageDataMAC for `serverPath`; progress from any thread.
        std::function<QFuture<QByteArray>(const QString& serverPath, SOAPService::ProgressHandler)> download;
        // Reading, parsing, decoding and drawing run here.
        QThreadPool* workers = nullptr;
        // Draws one panel of a document at a resolution, on a worker, from the
        // pictures the library holds (nothing is downloaded). Unset: the
        // page renderer over the editing context's artwork.
        std::function<QImage(const QMRFFile& document, int panelIndex, double dotsPerInch)> render;
        // The picture of a panel that cannot be drawn (made on the main
        // thread); unset: drawWarningSymbol().
        std::function<QImage()> warningSymbol;
        // The longest wait for the site pictures.
        std::chrono::milliseconds siteImageWait{5000};
        // How often the loading timer adds its step.
        std::chrono::milliseconds timerInterval{100};
    };

    static constexpr double renderDotsPerInch = 72.0;
    static constexpr double startProgress = 0.01;
    static constexpr double timerStep = 0.06;
    static QString missingFolderMessage() { return QStringLiteral("Could not determine file path"); }
    static QString symbolDescription() { return QStringLiteral("Error loading preview"); }

    // `context` (the editing services) must outlive the loader.
    PanelPreviewLoader(EditingContext& context, Environment environment, QObject* parent = nullptr);
    ~PanelPreviewLoader() override;

    // The item to preview, from catalogue `type` (Layouts or Blanks).
    void setItem(ContentType type, const ThumbnailItem& item);

    // Resets the state and starts a load of the item; a load under way is
    // superseded. Restarts the loading timer.
    void startLoading();

    // Draws the loaded panels again from the design, each to fit `tile`
    // device pixels (the preview zoomed), on a worker: the previews become
    // those drawings (Source::rendered) and redrawn() follows. Only the latest
    // request writes; nothing is done without a loaded design.
    void drawFor(QSize tile);

    // The state the overlay shows.
    const QList<PanelImage>& panelPreviews() const { return m_previews; }
    bool isLoading() const { return m_loading; }
    double loadingProgress() const { return m_progress; }
    const std::optional<QString>& errorMessage() const { return m_error; }

    // The private controller and its wrapper (never shown in a window).
    QMRFFileHandler& fileHandler() const { return *m_handler; }
    EditorWrapper& wrapper() const { return *m_wrapper; }

    // How many loads have ended (written their result), for the tool and tests.
    int finishedLoads() const { return m_finishedLoads; }

    // Strict Base64 (no line breaks, no stray characters) made into an image;
    // null when it is not. Any thread.
    static QImage decodeStrict(const Base64Text& text);
    // The warning triangle a panel that cannot be drawn shows.
    static QImage drawWarningSymbol();
    // A panel's picture laid on a white page, opaque. Any thread.
    static QImage onPaper(const QImage& image);

signals:
    void stateChanged();
    // A load wrote its result: previews, or the error.
    void finished();
    // The panels were drawn again for a drawFor().
    void redrawn();

private:
    struct Parsed;
    void load(quint64 generation);
    void fail(quint64 generation, const QString& message);
    void readStored(quint64 generation, const QString& path);
    void install(quint64 generation, std::shared_ptr<Parsed> parsed);
    void makePanels(quint64 generation, std::shared_ptr<const QMRFFile> document);
    // How the panels of `document` are drawn at a resolution, on any thread.
    std::function<QImage(int panel, double dotsPerInch)> drawing(std::shared_ptr<const QMRFFile> document);
    void tick();

    EditingContext& m_context;
    Environment m_env;
    std::unique_ptr<QMRFFileHandler> m_handler;
    std::shared_ptr<EditorWrapper> m_wrapper;
    QTimer* m_timer = nullptr;

    ContentType m_type = ContentType::layouts;
    std::optional<ThumbnailItem> m_item;
    quint64 m_generation = 0;
    quint64 m_drawRequest = 0;
    // The design installed last, shared with the controller's copy.
    std::shared_ptr<const QMRFFile> m_document;

    QList<PanelImage> m_previews;
    bool m_loading = false;
    double m_progress = 0.0;
    std::optional<QString> m_error;
    int m_finishedLoads = 0;
};
