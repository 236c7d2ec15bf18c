#include "editing/QMRFFileHandler.h"

#include "editing/SiteValidation.h"

#include "editing/EditingContext.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "document/SiteLookup.h"
#include "editing/SitePositionManager.h"
#include "editing/SiteSelectionManager.h"
#include "editing/StoredThumbnail.h"
#include "library/SiteArtwork.h"
#include "platform/DiagnosticLog.h"
#include "platform/FileBytes.h"
#include "platform/NotificationCenter.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// Runs on a pool thread: touches nothing but its own copy of the input.
QList<QImage> decodeThumbnails(const QList<QMRFFile::Resource::Thumbnail>& stored)
{
    QList<QImage> images;
    images.reserve(stored.size());
    for (const auto& thumbnail : stored) {
        QImage image;
        const auto decoded = QByteArray::fromBase64Encoding(thumbnail.image.text.toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && !decoded.decoded.isEmpty())
            image = SiteArtwork::decodeImage(decoded.decoded);
        // A thumbnail that does not decode keeps its place as a null image, so
        // that the entry at index i stays the thumbnail of page i.
        images.append(image);
    }
    return images;
}

} // namespace

QString QMRFFileHandler::OpenError::message() const
{
    switch (code) {
    case Code::missingFile:
        return QStringLiteral("%1: no such file").arg(path);
    case Code::unsupportedExtension:
        return QStringLiteral("%1: not a document name (it must end in \".qmrf\" or \".qmr\")").arg(path);
    case Code::unreadable:
        return QStringLiteral("%1: cannot be read: %2").arg(path, detail);
    case Code::notADocument:
        return QStringLiteral("%1: not a document: %2").arg(path, detail);
    }
    return path;
}

QString QMRFFileHandler::OpenError::reason() const
{
    const auto withDetail = [this](const QString& words) {
        return detail.isEmpty() ? words : QStringLiteral("%1 Details: %2").arg(words, detail);
    };
    switch (code) {
    case Code::missingFile:
        return QStringLiteral("The file could not be found.");
    case Code::unsupportedExtension:
        return QStringLiteral("Only design files, whose names end in \".qmrf\" or \".qmr\", can be opened.");
    case Code::unreadable:
        return withDetail(QStringLiteral("The file could not be read."));
    case Code::notADocument:
        return withDetail(QStringLiteral("The file is not a design file, or it is damaged."));
    }
    return message();
}

QMRFFileHandler::QMRFFileHandler(EditingContext& context, QObject* parent)
    : QObject(parent), m_context(context),
      m_groupMoves(*this, context.backgroundPool(), groupMoveEnvironment()),
      m_siteImages(context.backgroundPool(), context.siteArtwork(), siteImageEnvironment()),
      m_thumbnailRefresh(context.backgroundPool(), thumbnailEnvironment())
{
    m_selection = std::make_shared<SiteSelectionManager>(context.notificationCenter());
    m_groupTable = std::make_shared<SiteGroupTable>();
    m_selection->useGroupTable(m_groupTable);
    m_notificationTimer.setSingleShot(true);
    connect(&m_notificationTimer, &QTimer::timeout, this, [this] {
        flushPendingNotifications();
        if (!hasDeferredWork())
            emit deferredWorkFinished();
    });
}

QMRFFileHandler::~QMRFFileHandler()
{
    // Saves under way or waiting are written before anything they use goes.
    m_closing = true;
    m_saver.finishAll();
}

// --- Published state --------------------------------------------------------

void QMRFFileHandler::setCurrentFilePath(std::optional<QString> path)
{
    m_currentFilePath = std::move(path);
    emit currentFilePathChanged();
}

void QMRFFileHandler::setFileOpen(bool open)
{
    m_isFileOpen = open;
    emit isFileOpenChanged();
}

void QMRFFileHandler::setThumbnails(QList<QImage> thumbnails)
{
    m_thumbnails = std::move(thumbnails);
    emit thumbnailsChanged();
}

void QMRFFileHandler::setSiteImages(QHash<QString, QImage> images)
{
    m_siteImages.setImages(std::move(images));
}

void QMRFFileHandler::setQmrfFile(std::optional<QMRFFile> file)
{
    m_qmrfFile = std::move(file);
    ++m_documentGeneration;
    emit qmrfFileChanged();
}

void QMRFFileHandler::setDocumentEdited(bool edited)
{
    const bool before = isDocumentEdited();
    m_isDocumentEdited = edited;
    emit isDocumentEditedChanged();
    if (isDocumentEdited() != before)
        post(NotificationNames::DocumentDidChangeEditedState, {{QStringLiteral("isEdited"), isDocumentEdited()}});
}

void QMRFFileHandler::setEditInProgressChanged(bool changed)
{
    if (changed == m_editInProgressChanged)
        return;
    const bool before = isDocumentEdited();
    m_editInProgressChanged = changed;
    if (isDocumentEdited() == before)
        return;
    emit isDocumentEditedChanged();
    post(NotificationNames::DocumentDidChangeEditedState, {{QStringLiteral("isEdited"), isDocumentEdited()}});
}

void QMRFFileHandler::setObjectScaleAdjustment(double adjustment)
{
    m_objectScaleAdjustment = adjustment;
    emit objectScaleAdjustmentChanged();
}

// --- Deferred work ----------------------------------------------------------

void QMRFFileHandler::postPlacementChange(const QString& siteID)
{
    // The placement event belongs to the site, not to this handler: observers
    // find the site by "siteID".
    m_context.notificationCenter().post(NotificationNames::sitePlacementDidChange,
                                         {{QStringLiteral("siteID"), siteID}});
}

void QMRFFileHandler::post(QLatin1String name, const QVariantMap& userInfo)
{
    m_context.notificationCenter().post(name, userInfo, this);
}

void QMRFFileHandler::defer(std::function<void()> work)
{
    ++m_deferredWork;
    QMetaObject::invokeMethod(
        this,
        [this, work = std::move(work)] {
            work();
            deferredWorkDone();
        },
        Qt::QueuedConnection);
}

void QMRFFileHandler::deferredWorkDone()
{
    --m_deferredWork;
    if (!hasDeferredWork())
        emit deferredWorkFinished();
}

bool QMRFFileHandler::hasDeferredWork() const
{
    return m_deferredWork > 0 || m_notificationTimer.isActive();
}

bool QMRFFileHandler::hasDeferredWorkBesidesThumbnails() const
{
    return m_deferredWork > m_thumbnailWork || m_notificationTimer.isActive();
}

// --- Open and close ---------------------------------------------------------

void QMRFFileHandler::resetPivotsOfWrapper()
{
    if (m_wrapper)
        m_wrapper->positionManager().resetPivots();
}

void QMRFFileHandler::announceOpening(const QString& path)
{
    defer([this] { resetPivotsOfWrapper(); });
    defer([this] { setObjectScaleAdjustment(1.0); });
    defer([this, path] {
        setFileOpen(true);
        setCurrentFilePath(path);
        post(NotificationNames::QMRFFileWillOpen);
    });
}

std::shared_ptr<EditorWrapper> QMRFFileHandler::openFile(const QString& path)
{
    m_lastOpenError.reset();
    m_lastOpenNote.clear();
    announceOpening(path);

    const QFileInfo info(path);
    if (!info.exists())
        return failOpen({OpenError::Code::missingFile, path, {}});
    // The name is checked before anything is read, in any letter case.
    const QString lower = path.toLower();
    if (!lower.endsWith(QLatin1String(".qmrf")) && !lower.endsWith(QLatin1String(".qmr")))
        return failOpen({OpenError::Code::unsupportedExtension, path, {}});
    if (info.isDir())
        return failOpen({OpenError::Code::unreadable, path, QStringLiteral("it is a folder")});
    // A large design is read into memory of its own rather than grown into a list of bytes.
    QString unreadable;
    std::optional<FileBytes> file = FileBytes::read(path, &unreadable);
    if (!file)
        return failOpen({OpenError::Code::unreadable, path, unreadable});

    DiagnosticLog::line(QStringLiteral("🗂️ QMRF FILE: Opening file: ") + info.fileName());
    // What the reader has read is handed back as it goes: the design's text
    // and its decoded pictures are never both held whole.
    auto parsed = QMRFFile::parse(file->bytes(), [&file](qsizetype consumed) { file->discardBefore(consumed); });
    if (!parsed) {
        const QMRFError& error = parsed.error();
        return failOpen({OpenError::Code::notADocument, path,
                         error.description.isEmpty() ? error.domain : error.description});
    }
    QMRFFile document = std::move(parsed).value();
    if (m_drawableOnly) {
        // Pages that cannot be drawn are refused, as the tool refuses them,
        // rather than opened onto an empty or broken canvas.
        if (const std::optional<QString> impossible = impossiblePagesReason(document))
            return failOpen({OpenError::Code::notADocument, path, *impossible});
        m_lastOpenNote = removeUndrawableSites(document);
    }

    installOpenedDocument(std::move(document));
    return makeWrapper();
}

std::shared_ptr<EditorWrapper> QMRFFileHandler::makeWrapper()
{
    m_wrapper = std::make_shared<EditorWrapper>([self = QPointer<QMRFFileHandler>(this)] { return self.data(); },
                                                m_context.panelState(), m_selection,
                                                m_context.positionManager(), m_context.guideManager());
    return m_wrapper;
}

void QMRFFileHandler::installOpenedDocument(QMRFFile document, std::optional<InitialOrder> order)
{
    if (order)
        applySiteOrder(std::move(*order));
    else
        initializeSiteOrder(document);
    // From here on the arrangement is the stacking order and the groups
    // themselves; every save writes them as they are then.
    document.zedocument.arrangement.reset();
    // A paste into this document starts from where its copy was made.
    m_lastPaste.reset();
    decodeEmbeddedThumbnails(document.zedocument.resource.thumbnails);

    const int panelCount = int(document.zedocument.greetingCard.panels.size());
    const int storedThumbnails = int(document.zedocument.resource.thumbnails.size());
    const quint64 generation = m_decodeGeneration;
    defer([this, document = std::move(document), panelCount, storedThumbnails, generation]() mutable {
        ++m_documentSession;
        m_thumbnailRefresh.restart();
        setQmrfFile(std::move(document));
        setDocumentEdited(false);
        // The pictures of the sites are fetched for the document now in
        // place, so each one is applied to a site of this document; what an
        // earlier open still fetches is dropped.
        m_siteImages.restart();
        m_siteImages.prune();
        downloadSiteImages(*m_qmrfFile);
        // A refresh still waiting for an earlier open's thumbnails is dropped.
        m_pendingOpenRefresh.reset();
        if (panelCount >= 4) {
            m_pendingOpenRefresh = OpenRefresh{generation, panelCount, storedThumbnails};
            startOpenRefreshWhenReady();
        }
        post(NotificationNames::QMRFFileDidOpen);
    });
}

std::shared_ptr<EditorWrapper> QMRFFileHandler::failOpen(OpenError error)
{
    m_lastOpenError = std::move(error);
    defer([this] {
        setFileOpen(false);
        setCurrentFilePath(std::nullopt);
    });
    return nullptr;
}

void QMRFFileHandler::closeFile()
{
    defer([this] { resetPivotsOfWrapper(); });
    defer([this] {
        setCurrentFilePath(std::nullopt);
        setFileOpen(false);
        m_siteImages.clear();
        ++m_documentSession;
        m_thumbnailRefresh.restart();
        setQmrfFile(std::nullopt);
        setDocumentEdited(false);
    });
}

// --- Thumbnails -------------------------------------------------------------

void QMRFFileHandler::decodeEmbeddedThumbnails(const QList<QMRFFile::Resource::Thumbnail>& stored)
{
    const quint64 generation = ++m_decodeGeneration;
    ++m_deferredWork;
    auto* watcher = new QFutureWatcher<QList<QImage>>(this);
    connect(watcher, &QFutureWatcher<QList<QImage>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A decoding dropped at shutdown has no result.
        if (watcher->future().resultCount() > 0)
            publishDecodedThumbnails(generation, watcher->result());
        deferredWorkDone();
    });
    watcher->setFuture(QtConcurrent::run(&m_context.backgroundPool(), decodeThumbnails, stored));
}

void QMRFFileHandler::publishDecodedThumbnails(quint64 generation, QList<QImage> images)
{
    // The list of an earlier open that finished late is not this document's.
    if (generation != m_decodeGeneration)
        return;
    setThumbnails(std::move(images));
    m_publishedGeneration = generation;
    startOpenRefreshWhenReady();
}

void QMRFFileHandler::startOpenRefreshWhenReady()
{
    // The refresh of an open appends after, or replaces within, the stored
    // thumbnails, so it waits until those are published.
    if (!m_pendingOpenRefresh || m_pendingOpenRefresh->decodeGeneration != m_publishedGeneration)
        return;
    const OpenRefresh refresh = *m_pendingOpenRefresh;
    m_pendingOpenRefresh.reset();
    defer([this, refresh] { refreshOpenThumbnails(refresh.panelCount, refresh.storedThumbnails); });
}

void QMRFFileHandler::refreshOpenThumbnails(int panelCount, int storedThumbnails)
{
    using Listing = PageThumbnailRefresh::Listing;
    if (panelCount == 4 && storedThumbnails == 1) {
        // A four-page card that stores only its front: render the other three,
        // and the front too, whose stored picture may be a placeholder or out
        // of date; beside three fresh pages it would stand out.
        for (int panel = 1; panel <= 3; ++panel)
            m_thumbnailRefresh.request(panel, Listing::place);
        m_thumbnailRefresh.request(0, Listing::place);
        return;
    }
    m_thumbnailRefresh.request(panelCount - 1, Listing::replace);
}

PageThumbnailRefresh::Environment QMRFFileHandler::thumbnailEnvironment()
{
    PageThumbnailRefresh::Environment environment;
    environment.drawing = [this](int panelIndex) { return pageDrawing(panelIndex); };
    environment.generation = [this] { return m_documentGeneration; };
    environment.apply = [this](int panelIndex, const PageThumbnailRefresh::Rendered& rendered,
                               PageThumbnailRefresh::Listing listing) {
        applyRenderedPage(panelIndex, rendered, listing);
    };
    // Thumbnails follow their edits as deferred work, so whoever waits for an
    // edit to settle sees its pages drawn.
    environment.workStarted = [this] {
        ++m_deferredWork;
        ++m_thumbnailWork;
    };
    environment.workFinished = [this] {
        --m_thumbnailWork;
        deferredWorkDone();
    };
    return environment;
}

void QMRFFileHandler::applyRenderedPage(int panelIndex, const PageThumbnailRefresh::Rendered& rendered,
                                        PageThumbnailRefresh::Listing listing)
{
    if (rendered.page.isNull())
        return;
    if (listing == PageThumbnailRefresh::Listing::place) {
        placeThumbnail(panelIndex, rendered.page);
    } else if (listing == PageThumbnailRefresh::Listing::replace && panelIndex < m_thumbnails.size()) {
        QList<QImage> list = m_thumbnails;
        list[panelIndex] = rendered.page;
        setThumbnails(std::move(list));
    }
    storePageThumbnail(panelIndex, rendered.stored, rendered.storedImage);
}

void QMRFFileHandler::placeThumbnail(int panelIndex, const QImage& image)
{
    // Pages without an image before this one get empty places, so the index
    // in the list stays the panel index.
    QList<QImage> list = m_thumbnails;
    while (list.size() <= panelIndex)
        list.append(QImage());
    list[panelIndex] = image;
    setThumbnails(std::move(list));
}

void QMRFFileHandler::updatePageThumbnail(int panelIndex, const QImage& pageImage,
                                          const std::function<void()>& completion)
{
    const std::optional<QMRFFile>& document = m_qmrfFile.drawn();
    if (document && panelIndex >= 0 && panelIndex < document->zedocument.resource.thumbnails.size()) {
        const PageThumbnailRefresh::Rendered rendered = PageThumbnailRefresh::stored(pageImage);
        storePageThumbnail(panelIndex, rendered.stored, rendered.storedImage);
    }
    if (completion)
        completion();
}

void QMRFFileHandler::storePageThumbnail(int panelIndex, const Base64Text& stored, const QImage& storedImage)
{
    // A page's picture waits for no move under way: the move takes it along as it lands.
    const std::optional<QMRFFile>& current = m_qmrfFile.drawn();
    if (!current || stored.isEmpty() || panelIndex < 0
        || panelIndex >= current->zedocument.resource.thumbnails.size()
        || stored == current->zedocument.resource.thumbnails[panelIndex].image.text)
        return;
    QMRFFile document = *current;
    document.zedocument.resource.thumbnails[panelIndex].image.text = stored;
    if (!storedImage.isNull())
        defer([this, panelIndex, storedImage] { placeThumbnail(panelIndex, storedImage); });
    // A page's picture is no edit: a save or a drawing taken from the
    // document before it still holds the document as it is.
    m_qmrfFile = std::move(document);
    emit qmrfFileChanged();
}

// --- Stacking order ---------------------------------------------------------

void QMRFFileHandler::initializeSiteOrder(const QMRFFile& document)
{
    applySiteOrder(initialSiteOrder(document));
}

QMRFFileHandler::InitialOrder QMRFFileHandler::initialSiteOrder(const QMRFFile& document)
{
    // Non-text sites of every panel first, then the text sites; within each,
    // panel order and then site order. A document that keeps its arrangement
    // is stacked as it was saved: the sites its order names by their place
    // there, and only those it does not name by that rule, the non-text ones
    // beneath and the texts above.
    const std::optional<QMRFFile::Arrangement>& arrangement = document.zedocument.arrangement;
    // The page of each id, the first that carries it.
    const QHash<QString, SiteLocation> present = arrangement ? siteLocations(document) : QHash<QString, SiteLocation>();
    QSet<QString> stored;
    QStringList kept;
    if (arrangement) {
        for (const QString& id : arrangement->order) {
            if (present.contains(id) && !stored.contains(id)) {
                stored.insert(id);
                kept.append(id);
            }
        }
    }
    QStringList below;
    QStringList above;
    qsizetype count = 0;
    for (const auto& panel : document.zedocument.greetingCard.panels)
        count += panel.sites.size();
    below.reserve(count);
    for (const auto& panel : document.zedocument.greetingCard.panels) {
        for (const Site& site : panel.sites) {
            // A site without an id stands in the order under one nothing carries.
            const QString id = site.siteUUID ? *site.siteUUID : Site::newUUIDText();
            if (stored.contains(id))
                continue;
            (site.siteType() == Site::SiteType::text ? above : below).append(id);
        }
    }
    below += kept;
    below += above;
    InitialOrder initial;
    initial.order = std::move(below);
    // A document opened starts with the groups it was saved with: those of
    // two or more of its sites, each once (a file changed elsewhere may list
    // one twice, which Ungroup would have to take apart twice). A group is
    // of one page: a click on a site never selects, nor a Delete removes,
    // one out of sight. A file that groups sites of several pages has the
    // group split into the part of each page (the first keeps its id).
    initial.groups = std::make_shared<SiteGroupTable>();
    if (arrangement) {
        QSet<QSet<QString>> taken;
        for (const QMRFFile::Arrangement::Group& group : arrangement->groups) {
            QMap<int, QSet<QString>> byPage;
            for (const QString& id : group.members) {
                const auto at = present.constFind(id);
                if (at != present.cend())
                    byPage[at->panelIndex].insert(id);
            }
            for (const QSet<QString>& members : std::as_const(byPage)) {
                if (members.size() < 2 || taken.contains(members))
                    continue;
                taken.insert(members);
                QString groupID = group.id;
                if (groupID.isEmpty() || initial.groups->groups.contains(groupID))
                    groupID = QUuid::createUuid().toString(QUuid::WithoutBraces);
                initial.groups->groups.insert(groupID, members);
            }
        }
    }
    return initial;
}

void QMRFFileHandler::applySiteOrder(InitialOrder order)
{
    SiteSelectionManager& selection = *m_selection;
    selection.setOrderedSiteIDs(std::move(order.order));
    m_groupTable = std::move(order.groups);
    selection.useGroupTable(m_groupTable);
    selection.updateMenuState();
}

// --- Change announcements ---------------------------------------------------

void QMRFFileHandler::notifySiteChanged(int panelIndex, int siteIndex, const QString& siteID,
                                        const QMRFFile& document)
{
    post(NotificationNames::DocumentDidChangeEditedState, {{QStringLiteral("isEdited"), isDocumentEdited()}});
    post(NotificationNames::SiteContentDidChange,
         {{QStringLiteral("panelIndex"), panelIndex}, {QStringLiteral("siteIndex"), siteIndex}});
    if (!siteID.isEmpty())
        postPlacementChange(siteID);
    defer([this, siteID, document] { refreshThumbnail(siteID, document); });
}

void QMRFFileHandler::notifySitesChanged(const SitePlace& first, qsizetype count, const QList<int>& panels,
                                         const QMRFFile& document)
{
    if (count <= 0)
        return;
    if (count == 1) {
        notifySiteChanged(first.panelIndex, first.siteIndex, first.siteID, document);
        return;
    }
    // Many sites in one change: one announcement of each kind, since every
    // observer reads the document again whichever site it names, and each
    // page's thumbnail drawn again once.
    post(NotificationNames::DocumentDidChangeEditedState, {{QStringLiteral("isEdited"), m_isDocumentEdited}});
    post(NotificationNames::SiteContentDidChange,
         {{QStringLiteral("panelIndex"), first.panelIndex}, {QStringLiteral("siteIndex"), first.siteIndex}});
    if (!first.siteID.isEmpty())
        postPlacementChange(first.siteID);
    defer([this, panels] {
        for (int panel : panels)
            m_thumbnailRefresh.request(panel);
    });
}

void QMRFFileHandler::scheduleNotification(const QString& siteID)
{
    m_pendingNotifications.insert(siteID);
    m_notificationTimer.start(m_context.notificationDelay());
}

void QMRFFileHandler::flushPendingNotifications()
{
    if (!m_qmrfFile.drawn())
        return; // the ids wait for a later flush
    const QMRFFile document = *m_qmrfFile.drawn();
    for (const QString& id : std::as_const(m_pendingNotifications)) {
        // A site deleted while its announcement waited gets none.
        const auto location = locateSite(id, document);
        if (!location)
            continue;
        defer([this, location = *location, id, document] {
            postSiteChangeNotifications(location.panelIndex, location.siteIndex, id, document);
        });
    }
    m_pendingNotifications.clear();
    m_notificationTimer.stop();
}

void QMRFFileHandler::postSiteChangeNotifications(int panelIndex, int siteIndex, const QString& siteID,
                                                  const QMRFFile& document)
{
    // Without "isEdited": observers that need the flag read it from the handler.
    post(NotificationNames::DocumentDidChangeEditedState);
    post(NotificationNames::SiteContentDidChange,
         {{QStringLiteral("panelIndex"), panelIndex}, {QStringLiteral("siteIndex"), siteIndex}});
    if (!siteID.isEmpty())
        postPlacementChange(siteID);
    refreshThumbnail(siteID, document);
}

PageDrawing QMRFFileHandler::pageDrawing(int panelIndex) const
{
    constexpr double dpi = StoredThumbnail::dotsPerInch;
    return m_pageRenderer ? m_pageRenderer(*this, panelIndex, dpi) : m_context.pageDrawing(*this, panelIndex, dpi);
}

void QMRFFileHandler::refreshThumbnail(const QString& siteID, const QMRFFile& document)
{
    if (const auto location = locateSite(siteID, document))
        m_thumbnailRefresh.request(location->panelIndex);
}

#include "moc_QMRFFileHandler.cpp"
