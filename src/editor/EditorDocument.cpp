#include "editor/EditorDocument.h"

#include "document/SiteLookup.h"
#include "export/JpegExport.h"

#include "canvas/TextBoxGrowth.h"
#include "editing/EditingContext.h"
#include "editing/EditorWindowLink.h"
#include "editing/EditorWrapper.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/CalendarProjectTracker.h"
#include "platform/DiagnosticLog.h"
#include "platform/RichText.h"
#include "text/DesignFonts.h"

#include <QEventLoop>
#include <QFile>

#include <cmath>

#include <sys/stat.h>

EditorDocument::EditorDocument(EditingContext& context, ArtworkCache* artworkCache, QWindow* window, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_window(window)
    , m_pages(&context.siteArtwork(), artworkCache)
    , m_handler(std::make_unique<QMRFFileHandler>(context))
{
    // What a window shows or the tool draws must be drawable.
    m_handler->setDrawableOnly(true);
    m_calendarProject = std::make_unique<CalendarProjectTracker>(m_handler.get());
    m_pages.setCalendarProject(m_calendarProject->project());
    connect(m_calendarProject.get(), &CalendarProjectTracker::projectChanged, this, [this] {
        m_pages.setCalendarProject(m_calendarProject->project());
        // A calendar that keeps its first month opens at it.
        if (const std::optional<QDate> start = m_calendarProject->storedStartDate())
            m_pages.setCalendarStartDate(start);
    });
    // Every save keeps what makes the document the calendar it shows, so it
    // opens as the same calendar wherever it is saved.
    m_handler->setSaveAmendment([this]() -> DocumentSaver::Amendment {
        const CalendarPageSetup& calendar = m_pages.calendar();
        // And as it is arranged, so it opens stacked and grouped as it was:
        // the order and the groups as they are now (shared copies), matched
        // against every site on the saver's thread.
        return [setup = calendarSetupToStore(calendar.project, calendar.startDate), order = m_pages.stackingOrder(),
                groups = *m_handler->groupTable()](QMRFFile& copy) {
            if (setup)
                copy.zedocument.calendarSetup = setup;
            copy.zedocument.arrangement = arrangementToStore(copy, order, groups);
        };
    });
    connect(m_handler.get(), &QMRFFileHandler::qmrfFileChanged, this, [this] { m_snapshot.reset(); });

    // Thumbnails are drawn as every other output of this window draws pages.
    // What the library lacks is fetched by the controller's own loading of
    // site pictures, never by a thumbnail.
    m_handler->setPageRenderer([this](const QMRFFileHandler&, int panelIndex, double dotsPerInch) -> PageDrawing {
        const std::shared_ptr<const QMRFFile> document = snapshot();
        if (!document)
            return {};
        // A page too large for its pixels is drawn smaller; it ends at 240 points anyway.
        return [pages = m_pages.pages(document, SiteArtwork::Download::never, {},
                                      DocumentPageSource::OverBudget::shrink),
                panelIndex, dotsPerInch] {
            return pages(panelIndex, dotsPerInch);
        };
    });

    // A text bent by Arc Up or Arc Down gets the box its arc needs, as the canvas measures it.
    m_handler->setArcPlacement(&TextBoxGrowth::arcPlacementThatReads);

    // The document's own selection keeps its stacking order; the canvas adds
    // sites the order did not know yet, and the selection follows.
    SiteSelectionManager& selection = m_handler->selectionManager();
    connect(&selection, &SiteSelectionManager::orderedSiteIDsChanged, this, &EditorDocument::adoptOwnOrder);
    connect(&m_pages, &DocumentPageSource::stackingOrderChanged, this, &EditorDocument::handOrderToSelection);
}

QMRFFile::Arrangement EditorDocument::arrangementToStore(const QMRFFile& document, const QStringList& order,
                                                        const SiteGroupTable& groups)
{
    // The order as the pages draw it: the sites it does not name yet lie
    // beneath, in panel order; ids of sites gone are left out.
    const QSet<QString> present = siteIDs(document);
    QMRFFile::Arrangement arrangement;
    QSet<QString> placed;
    for (const QString& id : order) {
        if (present.contains(id))
            placed.insert(id);
    }
    for (const auto& panel : document.zedocument.greetingCard.panels) {
        for (const auto& site : panel.sites) {
            if (site.siteUUID && !placed.contains(*site.siteUUID)) {
                placed.insert(*site.siteUUID);
                arrangement.order.append(*site.siteUUID);
            }
        }
    }
    QSet<QString> written;
    for (const QString& id : order) {
        if (present.contains(id) && !written.contains(id)) {
            written.insert(id);
            arrangement.order.append(id);
        }
    }
    // Groups by their ids, so the file is the same for the same groups;
    // each with its members still in the document, if two or more.
    QStringList groupIDs = groups.groups.keys();
    groupIDs.sort();
    for (const QString& groupID : groupIDs) {
        QStringList members;
        for (const QString& id : groups.groups.value(groupID)) {
            if (present.contains(id))
                members.append(id);
        }
        if (members.size() < 2)
            continue;
        members.sort();
        arrangement.groups.append({groupID, members});
    }
    return arrangement;
}

EditorDocument::~EditorDocument()
{
    // The link unregisters from the panel state before the controller goes.
    m_link.reset();
    m_wrapper.reset();
}

bool EditorDocument::open(const QString& path)
{
    m_fileStamp = stampOf(path);
    std::shared_ptr<EditorWrapper> wrapper = m_handler->openFile(path);
    if (!wrapper)
        return false;
    adoptWrapper(std::move(wrapper));
    emit opened();
    return true;
}

void EditorDocument::adoptWrapper(std::shared_ptr<EditorWrapper> wrapper)
{
    m_link.reset();
    m_wrapper = std::move(wrapper);
    m_link = std::make_unique<EditorWindowLink>(m_context, m_wrapper, &m_undoStack, m_window);
}

bool EditorDocument::openInBackground(const QString& path, std::function<void(bool opened)> finished)
{
    m_fileStamp = stampOf(path);
    std::shared_ptr<EditorWrapper> wrapper = m_handler->openFileInBackground(
        path, [] {},
        [this, finished = std::move(finished)](bool opened) {
            if (opened)
                emit this->opened();
            if (finished)
                finished(opened);
        });
    if (!wrapper)
        return false;
    adoptWrapper(std::move(wrapper));
    return true;
}

void EditorDocument::close()
{
    m_handler->closeFile();
}

std::shared_ptr<const QMRFFile> EditorDocument::snapshot() const
{
    if (!m_snapshot && m_handler->qmrfFile())
        m_snapshot = std::make_shared<const QMRFFile>(*m_handler->qmrfFile());
    return m_handler->qmrfFile() ? m_snapshot : nullptr;
}

PageSource EditorDocument::pages(SiteArtwork::Download download, DocumentPageSource::MissingPiece missing) const
{
    return m_pages.pages(snapshot(), download, std::move(missing));
}

bool EditorDocument::isKeyEditor() const
{
    return m_link && m_link->isKeyEditor();
}

void EditorDocument::adoptOwnOrder()
{
    const QStringList before = m_pages.stackingOrder();
    const QStringList& order = m_handler->selectionManager().orderedSiteIDs();
    if (order == before)
        return;
    m_pages.setStackingOrder(order);
    // A page whose sites lie in another order now (Send to Back, its undo)
    // shows it in its thumbnail too.
    // (A site added or taken away has its page drawn again by its own edit.)
    const std::optional<QMRFFile>& document = m_handler->qmrfFile();
    if (!document || before.size() != order.size())
        return;
    const auto& panels = document->zedocument.greetingCard.panels;
    for (qsizetype panel = 0; panel < panels.size(); ++panel) {
        QSet<QString> ids;
        for (const auto& site : panels[panel].sites) {
            if (site.siteUUID)
                ids.insert(*site.siteUUID);
        }
        const auto onPage = [&ids](const QStringList& all) {
            QStringList kept;
            for (const QString& id : all) {
                if (ids.contains(id))
                    kept.append(id);
            }
            return kept;
        };
        if (onPage(before) != onPage(order))
            m_handler->refreshPageThumbnail(int(panel));
    }
}

void EditorDocument::handOrderToSelection()
{
    SiteSelectionManager& selection = m_handler->selectionManager();
    if (selection.orderedSiteIDs() != m_pages.stackingOrder())
        selection.setOrderedSiteIDs(m_pages.stackingOrder());
}

void EditorDocument::settle(bool background)
{
    QMRFFileHandler& handler = *m_handler;
    auto busy = [&] {
        return handler.hasDeferredWork() || (background && handler.hasBackgroundWork())
               || m_calendarProject->isLookingUp();
    };
    while (busy()) {
        QEventLoop loop;
        connect(&handler, &QMRFFileHandler::deferredWorkFinished, &loop, &QEventLoop::quit);
        connect(&handler, &QMRFFileHandler::backgroundWorkFinished, &loop, &QEventLoop::quit);
        connect(m_calendarProject.get(), &CalendarProjectTracker::lookupFinished, &loop, &QEventLoop::quit);
        if (busy())
            loop.exec();
    }
}

std::optional<QString> EditorDocument::insertNewText(int panelIndex, const QString& family)
{
    if (!m_wrapper || !m_handler->qmrfFile())
        return std::nullopt;
    const QString resolved = DesignFonts::familyForDesignName(family);
    if (resolved.isEmpty() || !DesignFonts::hasStandIn(resolved)) {
        // A text no font could draw is not added.
        DiagnosticLog::line(QStringLiteral("EditorDocument: no font for the new text's family ") + family);
        return std::nullopt;
    }
    RichText::Attributes attributes;
    attributes.family = resolved;
    attributes.fontName = resolved;
    attributes.size = 24.0;
    attributes.foreground = QColor(Qt::black);
    return m_handler->addSite(RichText(QStringLiteral("New Text"), attributes), panelIndex, &m_undoStack);
}

bool EditorDocument::revertToSaved()
{
    const std::optional<QString> path = m_handler->currentFilePath();
    if (!path || path->isEmpty())
        return false;
    m_undoStack.clear();
    // Sites of the edits thrown away must not stay selected.
    if (m_wrapper)
        m_wrapper->selectionManager().deselectAll();
    // The window keeps its wrapper and link: the document read again
    // arrives through the controller, as any opened one does.
    m_fileStamp = stampOf(*path);
    return m_handler->openFile(*path) != nullptr;
}

EditorDocument::FileStamp EditorDocument::stampOf(const QString& path)
{
    FileStamp stamp;
    stamp.path = path;
    struct stat info {};
    // Only a file can hold what a save would replace; in place of anything
    // else the write fails and says so.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    return stamp;
}

bool EditorDocument::fileChangedOnDisk() const
{
    const std::optional<QString>& path = m_handler->currentFilePath();
    if (!m_fileStamp || !m_fileStamp->exists || !path || *path != m_fileStamp->path)
        return false;
    const FileStamp now = stampOf(*path);
    return now.exists && !(now == *m_fileStamp);
}

void EditorDocument::noteFileOnDisk()
{
    m_fileStamp = stampOf(m_handler->currentFilePath().value_or(QString()));
}

bool EditorDocument::applyDocumentSetup(const DocumentSetupData& result, const QString& measurements,
                                        double layoutInch, double currentWidth, double currentHeight)
{
    const auto& document = m_handler->qmrfFile();
    if (!document)
        return false;
    if (!(result.width > 0) || !(result.height > 0) || !std::isfinite(result.width) || !std::isfinite(result.height)
        || !(layoutInch > 0) || !std::isfinite(layoutInch))
        return false;
    const QMRFFile changed =
        DocumentSetup::resized(*document, result, measurements, layoutInch, currentWidth, currentHeight);
    // The size change has no name of its own.
    return m_handler->replaceDocument(changed, &m_undoStack);
}

bool EditorDocument::applyPageSize(double width, double height, bool resizeObjects, const QString& measurements)
{
    const auto& document = m_handler->qmrfFile();
    if (!document || document->zedocument.greetingCard.panels.isEmpty())
        return false;
    const auto& card = document->zedocument.greetingCard;
    DocumentSetupData result;
    result.width = width;
    result.height = height;
    result.resizeObjects = resizeObjects;
    return applyDocumentSetup(result, measurements, card.layoutInch, card.panels[0].layoutWidth,
                              card.panels[0].layoutHeight);
}

bool EditorDocument::startJpegExport(JpegExporter& exporter, const QString& basePath) const
{
    std::shared_ptr<const QMRFFile> copy = snapshot();
    // A page drawn without some of its artwork is still exported, as printed;
    // what it lacks goes to the log.
    PageSource drawn = copy ? pages(SiteArtwork::Download::allowed,
                                    [](int panelIndex, const QString& piece) {
                                        DiagnosticLog::warning(QStringLiteral("JPEG EXPORT: page %1 drawn without %2")
                                                                .arg(panelIndex + 1)
                                                                .arg(piece));
                                    })
                            : PageSource();
    return exporter.start(std::move(copy), std::move(drawn), basePath);
}

#include "moc_EditorDocument.cpp"
