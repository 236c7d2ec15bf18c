// The canvas's own reactions: a click on empty paper, the keys (Tab and
// Shift-Tab, Escape, Delete, Select All, the arrow keys) and what follows a
// change of the selection.
#include "canvas/CanvasScene.h"

#include "canvas/HandleGestures.h"
#include "canvas/SiteItem.h"
#include "editing/EditUndo.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>

#include <utility>

namespace {

// How far one press of an arrow key moves the selection, or with Shift
// widens, narrows, lengthens or shortens it, in canvas points.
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

namespace {

// The control after (or before) the focused view of the page in its window's
// Tab order, outside the view: where Ctrl+Tab takes the keyboard.
QWidget* controlBesideCanvas(bool next)
{
    auto* view = qobject_cast<QGraphicsView*>(QApplication::focusWidget());
    if (!view)
        return nullptr;
    QWidget* widget = view;
    for (int steps = 0; steps < 10000; ++steps) {
        widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
        if (!widget || widget == view)
            return nullptr;
        if (widget->window() == view->window() && !view->isAncestorOf(widget)
            && (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled())
            return widget;
    }
    return nullptr;
}

} // namespace

bool CanvasScene::focusNextPrevChild(bool next)
{
    // Tab walks the sites while a page is shown and nothing of its own (the
    // text editor) has the focus; otherwise, and once after Escape with
    // nothing selected, it reaches the rest of the window.
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (std::exchange(m_tabLeaves, false) && (!m_wrapper || m_wrapper->selectionManager().selectedSiteIDs().isEmpty()))
        return false;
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
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (arrow && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) && m_wrapper
            && !m_wrapper->selectionManager().selectedSiteIDs().isEmpty()) {
            key->accept();
            return true;
        }
    }
    return QGraphicsScene::event(event);
}

SiteItem* CanvasScene::keyboardSite() const
{
    if (!m_wrapper)
        return nullptr;
    const QSet<QString>& selected = m_wrapper->selectionManager().selectedSiteIDs();
    // Of a group, the site in front (the one a click last reached).
    if (selected.size() != 1 && !(m_frontmostSiteID && selected.contains(*m_frontmostSiteID)))
        return nullptr;
    return siteItem(selected.size() == 1 ? *selected.begin() : *m_frontmostSiteID);
}

SiteItem* CanvasScene::selectedTextItem() const
{
    SiteItem* item = keyboardSite();
    return item && item->site().siteType() == SiteItem::Site::SiteType::text ? item : nullptr;
}

void CanvasScene::resizeSelectionBy(QSizeF delta)
{
    // As a drag of the right or bottom edge's handle by one step: the top
    // left corner stays, a group's too, and each key is one step of the undo
    // history.
    const HandleType handle = delta.width() != 0 ? HandleType::middleRight : HandleType::bottomMiddle;
    const QList<SiteHandles::RenderInfo> records = handleRenderInfo();
    if (records.isEmpty() || m_handleGestures->isPressed())
        return;
    EditUndo::Group step(undoStack(), QStringLiteral("Resize Object"));
    for (const SiteHandles::RenderInfo& record : records) {
        const QPointF from = SiteHandles::pagePosition(record.transform, handle);
        // Along the frame's own axis, whatever its turn.
        const QPointF across = SiteHandles::pagePosition(record.transform, HandleType::middleLeft);
        const QPointF down = SiteHandles::pagePosition(record.transform, HandleType::topMiddle);
        const QLineF axis = delta.width() != 0 ? QLineF(across, from) : QLineF(down, from);
        if (axis.length() <= 0)
            continue;
        const double step = delta.width() != 0 ? delta.width() : delta.height();
        const QPointF unit = (axis.p2() - axis.p1()) / axis.length();
        const QPointF to = from + unit * step;
        // A drag starts beyond the handles' least distance; a key's step may
        // lie on it, so the gesture is first taken past it, then to the step.
        m_handleGestures->press(record, handle, from, HandleGestures::GroupAnchor::topLeft);
        m_handleGestures->move(from + unit * (step < 0 ? -2.0 : 2.0) * SiteHandles::minimumDragDistance);
        m_handleGestures->move(to);
        m_handleGestures->release(to);
    }
}

void CanvasScene::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers pressed = event->modifiers() & ~Qt::KeypadModifier;
    // Alt+F10 takes the keyboard to the formatting toolbar shown, the text's
    // while it is typed into.
    if (event->key() == Qt::Key_F10 && pressed == Qt::AltModifier) {
        emit toolbarFocusRequested(QString());
        event->accept();
        return;
    }
    // The Menu key and Shift+F10 open the selection's menu, as a right click does.
    if (!focusItem()
        && ((event->key() == Qt::Key_Menu && pressed == Qt::NoModifier)
            || (event->key() == Qt::Key_F10 && pressed == Qt::ShiftModifier))) {
        event->accept();
        SiteItem* item = keyboardSite();
        if (!item) {
            const QSet<QString>& selected = m_wrapper ? m_wrapper->selectionManager().selectedSiteIDs() : QSet<QString>();
            for (SiteItem* candidate : std::as_const(m_siteItems)) {
                if (selected.contains(candidate->siteID())) {
                    item = candidate;
                    break;
                }
            }
        }
        QGraphicsView* view = views().isEmpty() ? nullptr : views().first();
        if (QMenu* menu = view ? siteContextMenu(item, view) : nullptr) {
            const QPoint at = view->viewport()->mapToGlobal(view->mapFromScene(item->sceneBoundingRect().center()));
            menu->exec(at);
            delete menu;
        }
        return;
    }
    if (focusItem()) {
        // Escape ends typing, keeping what was typed; the text stays selected.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            for (const SiteItem* item : m_siteItems) {
                if (item->isEditingText())
                    emit textEditingEndRequested(item->siteID());
            }
            event->accept();
            return;
        }
        // The text being edited keeps its other keys, arrows included.
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAllSites();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+Tab and Ctrl+Shift+Tab leave the page for the window's other
    // controls, whatever is selected: Tab itself walks the objects.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (modifiers & Qt::ControlModifier)
        && !(modifiers & Qt::AltModifier)) {
        const bool next = event->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier);
        if (QWidget* beside = controlBesideCanvas(next))
            beside->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        event->accept();
        return;
    }
    m_tabLeaves = false;
    QPointF delta;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        // Typing starts at the end of the selected text.
        if (SiteItem* item = modifiers == Qt::NoModifier ? selectedTextItem() : nullptr) {
            emit textTypingRequested(item);
            return;
        }
        // A frame's tools come up and take the keyboard, as a double click
        // brings them.
        if (SiteItem* item = modifiers == Qt::NoModifier ? keyboardSite() : nullptr;
            item && item->site().siteType() == SiteItem::Site::SiteType::frame) {
            SiteSelectionManager& selection = m_wrapper->selectionManager();
            if (selection.editingFrameSiteID() != item->siteID())
                selection.setEditingFrameSiteID(item->siteID());
            emit toolbarFocusRequested(item->siteID());
            return;
        }
        QGraphicsScene::keyPressEvent(event);
        return;
    case Qt::Key_Escape:
        // Only while this canvas has the focus: a dialog or another window
        // gets its own Escape. With nothing left to deselect, the next Tab
        // leaves the page.
        m_tabLeaves = !m_wrapper || m_wrapper->selectionManager().selectedSiteIDs().isEmpty();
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
    if (modifiers == Qt::ShiftModifier) {
        resizeSelectionBy(QSizeF(delta.x(), delta.y()));
        return;
    }
    // One request per press, auto-repeats included; the page answers it once
    // for the whole selection. It names this document: a copy of the design
    // in another window has sites of the same ids.
    m_center.post(NotificationNames::requestMoveSelection,
                  {{QStringLiteral("deltaX"), delta.x()}, {QStringLiteral("deltaY"), delta.y()}},
                  m_wrapper->fileHandler());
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
    // What the handles and toolbars report is published once the page is
    // built again for the new selection (which the selection's change asks
    // for): a selection of thousands is measured once, not twice.
    scheduleRebuild();
}
