// How an editor view answers the application: the window appearing, the View
// menu's zoom and page requests, the document's events and graphic
// insertion. Requests every window observes act in the key editor only; the
// document's own events only in the window whose controller posted them.
// "Later" is a queued call: it runs after the current event.

#include "editing/EditingContext.h"
#include "editing/EditorWindowLink.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "library/ContentType.h"
#include "library/DataHelper.h"
#include "library/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QApplication>

#include <QCoreApplication>
#include <QMetaType>
#include <QPointer>
#include <QTimer>

void EditorView::installEventHandlers()
{
    // Zoom and page requests.
    if (EditorWindowLink* link = m_document.link()) {
        const std::pair<QLatin1String, void (EditorView::*)()> zoomRequests[] = {
            {NotificationNames::requestZoomIn, &EditorView::zoomIn},
            {NotificationNames::requestZoomOut, &EditorView::zoomOut},
            {NotificationNames::requestZoomToFit, &EditorView::zoomToFit},
            {NotificationNames::requestNextPanel, &EditorView::goToNextPanel},
            {NotificationNames::requestPreviousPanel, &EditorView::goToPreviousPanel},
        };
        QPointer<EditorView> self(this);
        for (const auto& [name, operation] : zoomRequests) {
            link->observeKeyRequest(name, [self, operation = operation](const Notification&) {
                if (self)
                    (self.data()->*operation)();
            });
        }
        // A picture may come from a window of another kind that is key now
        // (the camera window): it goes to the editor that was key last.
        link->observeLastKeyRequest(QLatin1String(NotificationNames::InsertGraphic), [self](const Notification& n) {
            const QVariant path = n.userInfo.value(QStringLiteral("filePath"));
            const QVariant type = n.userInfo.value(QStringLiteral("contentType"));
            if (!self || path.metaType() != QMetaType::fromType<QString>()
                || type.metaType() != QMetaType::fromType<ContentType>())
                return;
            // The kind the sender asked for (the frames picker: a frame).
            std::optional<DataHelper::SiteType> kind;
            const QVariant siteType = n.userInfo.value(QStringLiteral("siteType"));
            if (siteType.metaType() == QMetaType::fromType<DataHelper::SiteType>())
                kind = siteType.value<DataHelper::SiteType>();
            // A dropped picture names where its centre goes.
            const QVariant pivot = n.userInfo.value(QStringLiteral("pivot"));
            self->handleImageInsertion(path.toString(), kind,
                                       pivot.metaType() == QMetaType::fromType<QPointF>()
                                           ? std::optional<QPointF>(pivot.toPointF())
                                           : std::nullopt);
            // The picker closes once it has asked: the keyboard comes back to
            // this window's page rather than to no window at all.
            QTimer::singleShot(0, self, [self] {
                if (!self)
                    return;
                const QWidget* active = QApplication::activeWindow();
                if (!active || !active->isVisible() || active == self->window()) {
                    self->window()->raise();
                    self->window()->activateWindow();
                    if (!self->window()->focusWidget() || !self->window()->focusWidget()->isVisible())
                        self->mainContent().canvasView().setFocus(Qt::OtherFocusReason);
                }
            });
        });
    }

    // The document's own events.
    connect(&m_handler, &QMRFFileHandler::isDocumentEditedChanged, this, &EditorView::calculatePhysicalCanvasSize);
    // A new page size (the "Dimensions" sheet, its undo) comes with a new
    // document value whether or not the edited flag flips.
    connect(&m_handler, &QMRFFileHandler::qmrfFileChanged, this, [this] {
        const int panel = getPanelAndSiteIndices(m_selectedPage).panelIndex;
        if (EditorPages::physicalCanvasSize(document(), panel) != m_physicalCanvasSize)
            calculatePhysicalCanvasSize();
    });
    QMRFFileHandler* handler = &m_handler;
    m_center.addObserver(NotificationNames::QMRFFileDidOpen, this, [this, handler](const Notification& n) {
        if (n.object == handler)
            fitOpenedDocumentLater();
    });
    m_center.addObserver(NotificationNames::DocumentDidChangeEditedState, this,
                         [this, handler](const Notification& n) {
                             if (n.object == handler)
                                 QTimer::singleShot(0, this, [this] { updateCurrentPageThumbnail(); });
                         });
    m_center.addObserver(NotificationNames::preserveCanvasSizeAfterSave, this, [this, handler](const Notification& n) {
        if (n.object != handler)
            return;
        bool zoomOk = false;
        bool scaleOk = false;
        const double zoomAdjustment = n.userInfo.value(QStringLiteral("zoomAdjustment")).toDouble(&zoomOk);
        const double scaleAdjustment = n.userInfo.value(QStringLiteral("objectScaleAdjustment")).toDouble(&scaleOk);
        if (!zoomOk || !scaleOk)
            return;
        QTimer::singleShot(0, this, [this, zoomAdjustment, scaleAdjustment] {
            setZoom(EditorZoom::afterSaveAdjustment(m_zoom, zoomAdjustment));
            m_handler.setObjectScaleAdjustment(scaleAdjustment);
            calculatePhysicalCanvasSize();
            // This document's canvas alone: the others kept their sizes.
            m_center.post(NotificationNames::requestCanvasRefresh, {}, &m_handler);
            announceZoom();
        });
    });

    // The menus follow the key editor: a window that becomes key publishes
    // its pages. One editor following another as key changes no flag of the
    // panel state, only the key window.
    const auto publishWhenKey = [this] {
        const bool key = m_document.isKeyEditor();
        if (key && !m_wasKeyEditor)
            updateMenuPageState();
        m_wasKeyEditor = key;
    };
    connect(&m_document.context().panelState(), &PanelStateManager::changed, this, publishWhenKey);
    connect(&m_document.context().panelState(), &PanelStateManager::keyWindowChanged, this, publishWhenKey);
}

void EditorView::fitOpenedDocumentLater()
{
    QTimer::singleShot(0, this, [this] {
        calculatePhysicalCanvasSize();
        updateMenuPageState();
        zoomToFit();
    });
}

void EditorView::appear()
{
    // A new window's keyboard starts on its page, not on the first control
    // of the toolbar: Tab walks the page's objects from there.
    m_content->canvasView().setFocus(Qt::OtherFocusReason);
    calculatePhysicalCanvasSize();
    updateMenuPageState();
    // A view made for a document already open (a calendar once its first
    // month is chosen) hears of no opening: it fits the page as one would.
    if (m_handler.isFileOpen() && m_handler.qmrfFile())
        fitOpenedDocumentLater();
    m_center.post(NotificationNames::MenuStructureChanged);
    // Opening a design from the browser or the creator leaves only its window.
    // The timer is not the view's: a view rebuilt meanwhile still closes them.
    if (m_closeBrowsers)
        QTimer::singleShot(300, QCoreApplication::instance(), m_closeBrowsers);
}
