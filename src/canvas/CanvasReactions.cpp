// The canvas's own reactions: a click on empty paper, the keys (Tab and
// Shift-Tab, Escape, Delete, Select All, the arrow keys) and what follows a
// change of the selection.
#include "canvas/CanvasScene.h"

#include "canvas/SiteItem.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "platform/NotificationCenter.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>

namespace {

// How far one press of an arrow key moves the selection, in canvas points,
// whatever the modifiers held with it.
constexpr double arrowStep = 10.0;
// A frame leaving the selection leaves its edit mode after this pause,
// unless it is selected again in the meantime.
constexpr int frameEditReleaseMs = 100;

} // namespace

void CanvasScene::handleBackgroundTap()
{
    if (m_wrapper)
        m_wrapper->selectionManager().deselectAll();
    setFrontmostSiteID(std::nullopt);
}

void CanvasScene::clearSelection()
{
    setFrontmostSiteID(std::nullopt);
    if (m_wrapper)
        m_wrapper->selectionManager().deselectAll();
}

void CanvasScene::deleteSelection()
{
    if (QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr)
        handler->deleteSelectedSites(undoStack());
}

void CanvasScene::selectAllSites()
{
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (!handler || !handler->isFileOpen() || !handler->qmrfFile() || panelIndex() < 0)
        return;
    m_wrapper->selectionManager().selectAll(panelIndex(), *handler->qmrfFile());
}

void CanvasScene::selectNextSite(bool backwards)
{
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (!handler || !handler->isFileOpen() || !handler->qmrfFile() || panelIndex() < 0)
        return;
    SiteSelectionManager& selection = m_wrapper->selectionManager();
    if (backwards)
        selection.selectPrevious(panelIndex(), *handler->qmrfFile());
    else
        selection.selectNext(panelIndex(), *handler->qmrfFile());
}

bool CanvasScene::focusNextPrevChild(bool next)
{
    // Tab walks the sites while a page is shown and nothing of its own (the
    // text editor) has the focus; otherwise it reaches the rest of the window.
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (focusItem() || !handler || !handler->isFileOpen() || !handler->qmrfFile() || panelIndex() < 0)
        return QGraphicsScene::focusNextPrevChild(next);
    selectNextSite(!next);
    return true;
}

bool CanvasScene::event(QEvent* event)
{
    // Keys the canvas uses are claimed before a menu's shortcut takes them:
    // the bare arrows move a selection, so "Next Panel" and "Previous Panel"
    // get them only while nothing is selected. The text being edited claims
    // its own keys (arrows, its typing undo) through the base class.
    if (event->type() == QEvent::ShortcutOverride && !focusItem()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Left
                           || key->key() == Qt::Key_Right;
        if (arrow && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_wrapper
            && !m_wrapper->selectionManager().selectedSiteIDs().isEmpty()) {
            key->accept();
            return true;
        }
    }
    return QGraphicsScene::event(event);
}

void CanvasScene::keyPressEvent(QKeyEvent* event)
{
    // The text being edited keeps its keys, arrows included.
    if (focusItem()) {
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAllSites();
        return;
    }
    QPointF delta;
    switch (event->key()) {
    case Qt::Key_Escape:
        // Only while this canvas has the focus: a dialog or another window
        // gets its own Escape.
        clearSelection();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        deleteSelection();
        return;
    case Qt::Key_Left: delta = {-arrowStep, 0}; break;
    case Qt::Key_Right: delta = {arrowStep, 0}; break;
    case Qt::Key_Up: delta = {0, -arrowStep}; break;
    case Qt::Key_Down: delta = {0, arrowStep}; break;
    default:
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    // With nothing selected the arrows belong to the view, which scrolls.
    if (!m_wrapper || m_wrapper->selectionManager().selectedSiteIDs().isEmpty()) {
        event->ignore();
        return;
    }
    // One request per press, auto-repeats included; the page answers it once
    // for the whole selection.
    m_center.post(NotificationNames::requestMoveSelection,
                  {{QStringLiteral("deltaX"), delta.x()}, {QStringLiteral("deltaY"), delta.y()}});
}

void CanvasScene::reactToSelection()
{
    SiteSelectionManager& selection = m_wrapper->selectionManager();
    const QSet<QString> selected = selection.selectedSiteIDs();

    for (const SiteItem* item : m_siteItems) {
        if (item->isEditingText() && !selected.contains(item->siteID()))
            emit textEditingEndRequested(item->siteID());
    }
    if (const auto shape = selection.editingShapeSiteID(); shape && !selected.contains(*shape)) {
        // A colour change being written keeps its shape in edit mode.
        if (!m_requests->isUpdatingShape(*shape))
            selection.setEditingShapeSiteID(std::nullopt);
    }
    if (const auto frame = selection.editingFrameSiteID(); frame && !selected.contains(*frame)) {
        if (m_requests->isProcessingFrame(*frame)) {
            selection.selectWithGroup(*frame);
        } else {
            QTimer::singleShot(frameEditReleaseMs, this, [this, id = *frame] {
                SiteSelectionManager& selection = m_wrapper->selectionManager();
                if (!selection.selectedSiteIDs().contains(id) && !m_requests->isProcessingFrame(id)
                    && selection.editingFrameSiteID() == id)
                    selection.setEditingFrameSiteID(std::nullopt);
            });
        }
    }

    if (selected.isEmpty())
        setFrontmostSiteID(std::nullopt);
    // The zoom of the window this canvas is shown in, as the window announces it.
    m_center.post(NotificationNames::requestZoomChanged, {{QStringLiteral("zoom"), sceneUnitsPerCanvasPoint()}},
                  shownInWindow());
    m_lastSelection = selected;
    publishPreferences();
}
