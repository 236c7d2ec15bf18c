/*
 * Presents the drawn canvas to screen readers as a tree: the view, under it the page, and under
 * that one accessible object for each site that has an id. CanvasAccessibility, a child of the
 * view, registers the page and object interfaces on first request, keeps their ids and deletes
 * them when they go out of use. The interfaces store little more than a view pointer and a site
 * id, and read the live scene, selection and text editor when asked. Scene rebuilds, page renames,
 * focus entering the view and changes of the scene's focus item all lead to sync, which compares
 * the present state with what was last told and sends the difference as events.
 */
#include "canvas/CanvasAccessibility.h"
#include "canvas/LeafAccessible.h"

#include "canvas/CanvasScene.h"
#include "canvas/CanvasView.h"
#include "canvas/SiteItem.h"
#include "canvas/TextEditorItem.h"
#include "editing/EditorWrapper.h"
#include "editing/SiteSelectionManager.h"

#include <QAccessibleWidget>
#include <QFileInfo>
#include <QGraphicsTextItem>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace {

using SiteType = SiteItem::Site::SiteType;

// The view must already have its CanvasAccessibility as a direct child, which the constructor
// arranges by passing the view as the QObject parent. The page and object interfaces meet this
// because that child is what creates them.
CanvasAccessibility& accessOf(const CanvasView& view)
{
    return *view.findChild<CanvasAccessibility*>(QString(), Qt::FindDirectChildrenOnly);
}

// Where a scene rectangle is on the screen, through the view.
QRect onScreen(const CanvasView& view, const QRectF& sceneRect)
{
    // The mapped shape is a polygon, as a view may be turned or skewed, so its bounding box is
    // taken. The result is in viewport coordinates, which is why the viewport and not the view
    // maps it to the screen.
    const QRect inView = view.mapFromScene(sceneRect).boundingRect();
    return QRect(view.viewport()->mapToGlobal(inView.topLeft()), inView.size());
}

// One object of the page: no QObject of its own, so it is found again by
// its site's id on the canvas of its view.
class CanvasObjectAccessible : public LeafAccessible,
                               public QAccessibleTextInterface,
                               public QAccessibleEditableTextInterface {
public:
    CanvasObjectAccessible(CanvasView& view, const QString& siteID) : m_view(&view), m_siteID(siteID) {}

    // Turns false as soon as the view is gone or the scene has no site with this id, although the
    // registered interface stays until sync or forgetObjects deletes it.
    bool isValid() const override { return item() != nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override
    {
        // Asking an object for its parent can create the page's interface, since pageInterface
        // registers it on first use.
        return m_view ? accessOf(*m_view).pageInterface() : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        const SiteItem* site = item();
        if (!site)
            return {};
        switch (t) {
        case QAccessible::Name: return CanvasAccessibility::objectName(*site);
        case QAccessible::Value: return isText() ? allText() : QString();
        default: return {};
        }
    }
    QRect rect() const override
    {
        const SiteItem* site = item();
        return site && m_view ? onScreen(*m_view, site->sceneBoundingRect()) : QRect();
    }
    QAccessible::Role role() const override
    {
        const SiteItem* site = item();
        if (!site)
            return QAccessible::NoRole;
        return site->site().siteType() == SiteType::text ? QAccessible::EditableText : QAccessible::Graphic;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const SiteItem* site = item();
        if (!site) {
            state.invalid = true;
            return state;
        }
        // A non-null item already proves that m_view is set, because item() returns null without a
        // view.
        CanvasAccessibility& access = accessOf(*m_view);
        state.focusable = true;
        state.selectable = true;
        state.multiSelectable = true;
        state.selected = access.isSelected(m_siteID);
        // Focused only while the keyboard is on the page: an object keeps no
        // focus once the window's focus has moved on.
        const SiteItem* keyboard = access.keyboardObject();
        state.focused = keyboard == site && m_view->hasFocus() && m_view->window()->isActiveWindow();
        state.invisible = !site->isVisible();
        // The same text is read-only while merely selected and editable while its editor is open.
        // focusItemChanged announces that switch.
        if (isText()) {
            state.multiLine = true;
            state.editable = editor() != nullptr;
            state.readOnly = editor() == nullptr;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The class inherits both text interfaces, but a photo or shape must not offer them. The
        // casts are needed because the result is a bare void pointer and each base has its own
        // address within the object.
        if (type == QAccessible::TextInterface && isText())
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface && isText())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return nullptr;
    }

    // --- Text: the words of a text, typed into or not --------------------

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        QGraphicsTextItem* typed = editor();
        // There is at most one selection, so an index other than 0, a closed editor or a bare
        // caret leaves both offsets at 0.
        if (selectionIndex != 0 || !typed || !typed->textCursor().hasSelection())
            return;
        *startOffset = typed->textCursor().selectionStart();
        *endOffset = typed->textCursor().selectionEnd();
    }
    int selectionCount() const override
    {
        QGraphicsTextItem* typed = editor();
        return typed && typed->textCursor().hasSelection() ? 1 : 0;
    }
    // A text cursor holds a single selection, so adding one replaces whatever was selected before.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override
    {
        if (QGraphicsTextItem* typed = editor()) {
            QTextCursor cursor = typed->textCursor();
            cursor.clearSelection();
            // textCursor() hands out a copy, so a change to it takes effect in the editor only
            // once it is set back. The other cursor methods follow the same pattern.
            typed->setTextCursor(cursor);
        }
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        if (QGraphicsTextItem* typed = editor()) {
            QTextCursor cursor = typed->textCursor();
            // The first call drops any old selection and sets the anchor; the second moves the
            // caret alone. Offsets 5 and 2 therefore select characters 2 to 5 with the caret at 2.
            cursor.setPosition(clamped(startOffset));
            cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
            typed->setTextCursor(cursor);
        }
    }
    int cursorPosition() const override
    {
        QGraphicsTextItem* typed = editor();
        return typed ? typed->textCursor().position() : 0;
    }
    void setCursorPosition(int position) override
    {
        if (QGraphicsTextItem* typed = editor()) {
            QTextCursor cursor = typed->textCursor();
            cursor.setPosition(clamped(position));
            typed->setTextCursor(cursor);
        }
    }
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = allText();
        // A negative or too large end means the end of the text: for "Hello", (2, -1) gives "llo"
        // and (9, 20) gives nothing. The end is settled first because the start is then clamped
        // against it, and std::clamp needs its bounds in order.
        if (endOffset < 0 || endOffset > all.size())
            endOffset = int(all.size());
        startOffset = std::clamp(startOffset, 0, endOffset);
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(allText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    // --- Editable while typed into ----------------------------------------

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    // An insertion is a replacement of the empty range at the offset, just as a deletion is a
    // replacement by no text.
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Does nothing unless the text is being typed into. The range is selected and then
    // overwritten: in "Hello", replacing 1 to 4 with "ipp" gives "Hippo". The edit goes through
    // the editor's document, so the contentsChange handler connected in focusItemChanged reports
    // it just as it does typing.
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        QGraphicsTextItem* typed = editor();
        if (!typed)
            return;
        QTextCursor cursor(typed->document());
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        cursor.insertText(text);
        typed->setTextCursor(cursor);
    }

private:
    // Looked up afresh on each call and not kept, since a rebuild may replace the item behind the
    // same id. Callers must expect null.
    SiteItem* item() const
    {
        if (!m_view)
            return nullptr;
        return m_view->canvasScene()->siteItem(m_siteID);
    }
    bool isText() const
    {
        const SiteItem* site = item();
        return site && site->site().siteType() == SiteType::text;
    }
    // Null unless this very site is being typed into; an editor open on another text does not
    // count.
    QGraphicsTextItem* editor() const
    {
        return m_view ? accessOf(*m_view).editorOf(m_siteID) : nullptr;
    }
    // While typing, the words come from the editor's document, so they include what has not yet
    // reached the site's stored data. Otherwise the stored text is used, or an empty string if the
    // site has none.
    QString allText() const
    {
        if (QGraphicsTextItem* typed = editor())
            return typed->document()->toPlainText();
        const SiteItem* site = item();
        return site && site->site().keyedData ? site->site().keyedData->plainText() : QString();
    }
    // The upper bound is the length itself, as a caret may stand after the last character: in
    // "Hello", -1 becomes 0 and 9 becomes 5.
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }

    QPointer<CanvasView> m_view;
    QString m_siteID;
};

// The page shown: its objects' parent.
class CanvasPageAccessible : public QAccessibleInterface {
public:
    explicit CanvasPageAccessible(CanvasView& view) : m_view(&view) {}

    bool isValid() const override { return m_view != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int index) const override
    {
        if (!m_view)
            return nullptr;
        const QStringList& order = accessOf(*m_view).objectOrder();
        // Even an index in range can give null, if the site has left the scene since the order was
        // cached.
        return index >= 0 && index < order.size() ? accessOf(*m_view).objectInterface(order[index]) : nullptr;
    }
    int childCount() const override { return m_view ? int(accessOf(*m_view).objectOrder().size()) : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!m_view || !child)
            return -1;
        // siteOf gives an empty id for an interface that is not one of the page's objects. The
        // order holds no empty ids, so such a child gets -1.
        return int(accessOf(*m_view).objectOrder().indexOf(accessOf(*m_view).siteOf(child)));
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!m_view)
            return nullptr;
        // The way back from onScreen: screen to viewport, then viewport to scene, where the site
        // under the point is looked up.
        const QPoint inViewport = m_view->viewport()->mapFromGlobal(QPoint(x, y));
        if (SiteItem* item = m_view->canvasScene()->siteItemAt(m_view->mapToScene(inViewport)))
            return accessOf(*m_view).objectInterface(item->siteID());
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (!m_view || !m_view->hasFocus())
            return nullptr;
        // With the view focused but no object for the keyboard, null is returned and the page
        // itself holds the focus, as state() also reports.
        SiteItem* keyboard = accessOf(*m_view).keyboardObject();
        return keyboard ? accessOf(*m_view).objectInterface(keyboard->siteID()) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!m_view)
            return {};
        switch (t) {
        case QAccessible::Name: return accessOf(*m_view).pageName();
        case QAccessible::Description: return QStringLiteral("Page");
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!m_view)
            return {};
        // The canvas size is in canvas points and must be scaled to scene units first: 400 by 300
        // points at 2 units a point cover 800 by 600 in the scene, starting at its origin.
        return onScreen(*m_view, QRectF(QPointF(0, 0), m_view->canvasScene()->canvasSize()
                                                         * m_view->canvasScene()->sceneUnitsPerCanvasPoint()));
    }
    QAccessible::Role role() const override { return QAccessible::Document; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!m_view) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        // The page claims the focus only when no object does, so the two are not reported as
        // focused together.
        state.focused = m_view->hasFocus() && m_view->window()->isActiveWindow()
                        && !accessOf(*m_view).keyboardObject();
        state.readOnly = true;
        return state;
    }

private:
    QPointer<CanvasView> m_view;
};

// The view: the page first, then its own children (its viewport with the
// floating toolbars on it, its scroll bars).
class CanvasViewAccessible : public QAccessibleWidget {
public:
    explicit CanvasViewAccessible(CanvasView* view) : QAccessibleWidget(view, QAccessible::Canvas) {}

    // The page takes index 0 and pushes the widget's own children up by one, so own child 2 is
    // child 3 here. child() and indexOfChild() must keep to the same shift.
    int childCount() const override { return QAccessibleWidget::childCount() + (access() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override
    {
        if (!access())
            return QAccessibleWidget::child(index);
        if (index == 0)
            return access()->pageInterface();
        return QAccessibleWidget::child(index - 1);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!access())
            return QAccessibleWidget::indexOfChild(child);
        // Comparing pointers works because the page stays registered under one id, and that id
        // leads to the same interface until it is deleted.
        if (child && child == access()->pageInterface())
            return 0;
        const int own = QAccessibleWidget::indexOfChild(child);
        // A failed lookup must stay -1; adding one to it would give 0, the page's index.
        return own < 0 ? -1 : own + 1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // A toolbar over the page comes first.
        QAccessibleInterface* own = QAccessibleWidget::childAt(x, y);
        // A hit on the bare viewport, or on no child at all, goes on to the page test below. Any
        // other child, such as a toolbar, is the answer itself.
        if (!access() || (own && own->object() != view()->viewport()))
            return own;
        QAccessibleInterface* page = access()->pageInterface();
        // A point beside the page but within the view falls back to what the widget found.
        return page && page->rect().contains(x, y) ? page : own;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (!access() || !view()->hasFocus())
            return QAccessibleWidget::focusChild();
        // The view is the widget with the real focus, so it points on to the object the keyboard
        // acts on, or failing that to the page.
        if (SiteItem* keyboard = access()->keyboardObject())
            return access()->objectInterface(keyboard->siteID());
        return access()->pageInterface();
    }

private:
    CanvasView* view() const { return static_cast<CanvasView*>(object()); }
    // Made by the view's owner after the view: none while the view is being made.
    CanvasAccessibility* access() const
    {
        return view()->findChild<CanvasAccessibility*>(QString(), Qt::FindDirectChildrenOnly);
    }
};

QAccessibleInterface* canvasViewAccessible(const QString& className, QObject* object)
{
    // Qt tries a factory with the class names of an object, from its own class up through its
    // bases. Matching the name here is what makes the static_cast valid, and null lets Qt go on to
    // other factories.
    if (className == QLatin1String("CanvasView") && object && object->isWidgetType())
        return new CanvasViewAccessible(static_cast<CanvasView*>(object));
    return nullptr;
}

} // namespace

CanvasAccessibility::CanvasAccessibility(CanvasView& view) : QObject(&view), m_view(view)
{
    // The initialiser of a static runs once in the process, so further views share the one
    // factory.
    static const bool installed = [] {
        QAccessible::installFactory(canvasViewAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    CanvasScene* scene = view.canvasScene();
    view.installEventFilter(this);
    connect(scene, &CanvasScene::rebuilt, this, &CanvasAccessibility::sync);
    connect(scene, &QGraphicsScene::focusItemChanged, this,
            [this](QGraphicsItem* now, QGraphicsItem*, Qt::FocusReason) { focusItemChanged(now); });
}

CanvasAccessibility::~CanvasAccessibility()
{
    forgetObjects();
}

// The page and objects have no QObject whose destruction would clear them from Qt's registry, so
// each id registered by this class must also be deleted by it.
void CanvasAccessibility::forgetObjects()
{
    for (const QAccessible::Id id : std::as_const(m_objectIds))
        QAccessible::deleteAccessibleInterface(id);
    m_objectIds.clear();
    // The exchange sets m_pageId to 0 before the deletion begins, so nothing that runs during it
    // can meet a stale id.
    if (m_pageId)
        QAccessible::deleteAccessibleInterface(std::exchange(m_pageId, 0));
    m_selected.clear();
    m_focused.reset();
}

QAccessibleInterface* CanvasAccessibility::pageInterface()
{
    // An id of 0 means not registered. Registering hands the new interface to Qt, which is why it
    // is later deleted through its id and not by pointer.
    if (!m_pageId)
        m_pageId = QAccessible::registerAccessibleInterface(new CanvasPageAccessible(m_view));
    return QAccessible::accessibleInterface(m_pageId);
}

QAccessibleInterface* CanvasAccessibility::objectInterface(const QString& siteID)
{
    // A site that is not in the scene gets no interface, so callers must handle null. For the rest
    // one interface is made per id and reused, which siteOf relies on when it compares pointers.
    if (siteID.isEmpty() || !m_view.canvasScene()->siteItem(siteID))
        return nullptr;
    auto found = m_objectIds.constFind(siteID);
    if (found == m_objectIds.constEnd())
        found = m_objectIds.insert(siteID,
                                   QAccessible::registerAccessibleInterface(new CanvasObjectAccessible(m_view, siteID)));
    return QAccessible::accessibleInterface(*found);
}

const QStringList& CanvasAccessibility::objectOrder() const
{
    // Made once per build of the page: a screen reader asks for each child in turn.
    if (!m_order) {
        QList<SiteItem*> items;
        items.reserve(m_view.canvasScene()->siteItems().size());
        for (SiteItem* item : m_view.canvasScene()->siteItems()) {
            // Objects are found again by id, so an item without one could not be reached and is
            // left out.
            if (!item->siteID().isEmpty())
                items.append(item);
        }
        // In the page's own order, which Tab walks, not the stacking order.
        std::stable_sort(items.begin(), items.end(),
                         [](const SiteItem* a, const SiteItem* b) { return a->siteIndex() < b->siteIndex(); });
        QStringList ids;
        ids.reserve(items.size());
        for (const SiteItem* item : items)
            ids.append(item->siteID());
        m_order = ids;
    }
    // The reference is to the cached list, which the next sync discards, so it must not be kept
    // beyond that.
    return *m_order;
}

bool CanvasAccessibility::isSelected(const QString& siteID) const
{
    const std::shared_ptr<EditorWrapper> wrapper = m_view.canvasScene()->wrapper();
    // Reads the live selection, not m_selected, which holds only what was last told to listeners.
    return wrapper && wrapper->selectionManager().selectedSiteIDs().contains(siteID);
}

// The first match wins: a text being typed into, then the frontmost site if it is selected, then a
// sole selected site, then the first selected one met in the scene. With A and B selected and C
// frontmost, C is passed over and the scene's order decides between A and B.
SiteItem* CanvasAccessibility::keyboardObject() const
{
    CanvasScene& scene = *m_view.canvasScene();
    for (SiteItem* item : scene.siteItems()) {
        if (item->isEditingText())
            return item;
    }
    const std::shared_ptr<EditorWrapper> wrapper = scene.wrapper();
    if (!wrapper)
        return nullptr;
    const QSet<QString>& selected = wrapper->selectionManager().selectedSiteIDs();
    if (selected.isEmpty())
        return nullptr;
    if (const std::optional<QString>& front = scene.frontmostSiteID(); front && selected.contains(*front)) {
        if (SiteItem* item = scene.siteItem(*front))
            return item;
    }
    if (selected.size() == 1)
        return scene.siteItem(*selected.begin());
    // Of several, the first in the page's order: the one Tab reached last
    // stands for the group.
    for (SiteItem* item : scene.siteItems()) {
        if (selected.contains(item->siteID()))
            return item;
    }
    return nullptr;
}

QString CanvasAccessibility::siteOf(const QAccessibleInterface* iface) const
{
    // The map runs from site to id, so going from an interface back to its site means walking it.
    // An interface found nowhere in it, the page's included, yields an empty string.
    for (auto it = m_objectIds.cbegin(); it != m_objectIds.cend(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == iface)
            return it.key();
    }
    return {};
}

QGraphicsTextItem* CanvasAccessibility::editorOf(const QString& siteID) const
{
    const SiteItem* item = m_view.canvasScene()->siteItem(siteID);
    // m_editor is the one text item with the scene's focus and does not know its site. The item's
    // own editing flag ties the two together, so other sites get null.
    return item && item->isEditingText() ? m_editor.data() : nullptr;
}

QString CanvasAccessibility::objectName(const SiteItem& item)
{
    const SiteItem::Site& site = item.site();
    const auto named = [](const QString& kind, const QString& shown) {
        // Runs of spaces and line breaks become single spaces, so a two-line "Happy" and
        // "birthday" reads "Text: Happy birthday". A blank text is announced by its kind alone.
        const QString simplified = shown.simplified();
        return simplified.isEmpty() ? kind : kind + QStringLiteral(": ") + simplified;
    };
    switch (site.siteType()) {
    case SiteType::text:
        return named(QStringLiteral("Text"), site.keyedData ? site.keyedData->plainText() : QString());
    case SiteType::frame: {
        if (!site.photoPath || site.photoPath->isEmpty())
            return QStringLiteral("Photo frame, empty");
        // The photo as the user chose it; the copy the design keeps has a made-up name.
        const QString chosen = site.photoOriginalPath && !site.photoOriginalPath->isEmpty() ? *site.photoOriginalPath
                                                                                          : *site.photoPath;
        // Only the last extension is cut off: "beach.day.jpg" is read as "beach.day".
        return named(QStringLiteral("Photo frame"), QFileInfo(chosen).completeBaseName());
    }
    case SiteType::shape:
        return named(QStringLiteral("Shape"), site.miscGraphicName ? *site.miscGraphicName : QString());
    case SiteType::graphic: {
        QString shown = site.miscGraphicName ? *site.miscGraphicName : QString();
        // The graphic's own name comes first, and the file name is used only when that is missing
        // or empty. With neither, the object is simply "Picture".
        if (shown.isEmpty() && site.originalPath)
            shown = QFileInfo(*site.originalPath).completeBaseName();
        return named(QStringLiteral("Picture"), shown);
    }
    default: return QStringLiteral("Object");
    }
}

void CanvasAccessibility::setPageName(const QString& name)
{
    if (name == m_pageName)
        return;
    m_pageName = name;
    // A page that was never handed out has no listener who knows its old name, so the rename is
    // told only if it is registered.
    if (m_pageId) {
        QAccessibleEvent renamed(pageInterface(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    // The focus on the page moves to the page now shown.
    if (m_focused && m_focused->isEmpty())
        m_focused.reset();
    sync();
}

bool CanvasAccessibility::eventFilter(QObject* watched, QEvent* event)
{
    // The view itself is told focused first; the object the keyboard acts
    // on is told after it.
    if (watched == &m_view && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, this, &CanvasAccessibility::viewFocused);
    // The event is only observed: passing it to the base class lets the view still receive it.
    return QObject::eventFilter(watched, event);
}

void CanvasAccessibility::viewFocused()
{
    // Forgetting the last focus makes sync tell it again even if the same object still has it. If
    // the view has lost the focus by the time the timer fires, sync tells nothing.
    m_focused.reset();
    sync();
}

void CanvasAccessibility::tellFocus(QAccessibleInterface* iface)
{
    if (!iface)
        return;
    QAccessibleEvent focus(iface, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

void CanvasAccessibility::sync()
{
    // Dropped even when nobody listens, so a reader that starts later does not get an outdated
    // order.
    m_order.reset();
    // Nobody listens (no screen reader, no accessibility bus): nothing is made or told.
    if (!QAccessible::isActive())
        return;
    CanvasScene& scene = *m_view.canvasScene();
    // Another page: its objects are others, and so is the page told.
    if (scene.panelIndex() != m_panel) {
        m_panel = scene.panelIndex();
        const QHash<QString, QAccessible::Id> gone = std::exchange(m_objectIds, {});
        for (const QAccessible::Id id : gone)
            QAccessible::deleteAccessibleInterface(id);
        if (m_pageId)
            QAccessible::deleteAccessibleInterface(std::exchange(m_pageId, 0));
        // If the old page's ids were kept, they would count as deselected in the comparison below.
        m_selected.clear();
        m_focused.reset();
        // Sent for the view, because its child, the page, has been replaced.
        QAccessibleEvent reordered(&m_view, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
    } else {
        // Objects gone from the page are forgotten.
        for (auto it = m_objectIds.begin(); it != m_objectIds.end();) {
            if (!scene.siteItem(it.key())) {
                QAccessible::deleteAccessibleInterface(it.value());
                // erase returns the next entry, so the loop must step forward only when nothing
                // was erased.
                it = m_objectIds.erase(it);
            } else {
                ++it;
            }
        }
    }
    const std::shared_ptr<EditorWrapper> wrapper = scene.wrapper();
    QSet<QString> selected;
    if (wrapper) {
        for (const QString& id : wrapper->selectionManager().selectedSiteIDs()) {
            // Selected ids that have no item on this page are dropped here, so an object removed
            // while selected counts as having left the selection.
            if (scene.siteItem(id))
                selected.insert(id);
        }
    }
    const auto tellSelected = [this](const QString& id, bool on) {
        QAccessibleInterface* iface = objectInterface(id);
        if (!iface)
            return;
        QAccessible::State changed;
        // In a state change event a set flag means that the state changed, not that it is now on.
        // The listener reads the new value from state().
        changed.selected = true;
        QAccessibleStateChangeEvent state(iface, changed);
        QAccessible::updateAccessibility(&state);
        QAccessibleEvent selection(iface, on ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
        QAccessible::updateAccessibility(&selection);
    };
    // Only differences are told: going from A and B to B and C, A has left, C has joined and B
    // stays silent.
    QStringList left;
    QStringList joined;
    for (const QString& id : std::as_const(m_selected)) {
        if (!selected.contains(id))
            left << id;
    }
    for (const QString& id : std::as_const(selected)) {
        if (!m_selected.contains(id))
            joined << id;
    }
    // Stored before the events go out, so a sync set off while they are delivered finds no
    // difference and does not repeat them.
    m_selected = selected;
    // A selection of many (Select All on a large page) is told as one
    // change of the page's selection, not an object at a time.
    if (left.size() + joined.size() > objectsToldOneByOne) {
        QAccessibleEvent within(pageInterface(), QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&within);
    } else {
        for (const QString& id : std::as_const(left))
            tellSelected(id, false);
        for (const QString& id : std::as_const(joined))
            tellSelected(id, true);
    }

    if (!m_view.hasFocus()) {
        // Without the focus nothing counts as told, so the object is announced again when the
        // focus returns.
        m_focused.reset();
        return;
    }
    const SiteItem* keyboard = keyboardObject();
    // m_focused has three states: unset when nothing has been told, empty when the page was, and
    // otherwise the id of the object told. An unset value differs even from an empty id, so after
    // a reset the page's focus is announced too.
    const QString focused = keyboard ? keyboard->siteID() : QString();
    if (m_focused == focused)
        return;
    m_focused = focused;
    tellFocus(keyboard ? objectInterface(focused) : pageInterface());
}

void CanvasAccessibility::focusItemChanged(QGraphicsItem* now)
{
    // The former editor's connections are cut first, so its later changes are not told as those of
    // the new one.
    QObject::disconnect(m_editorChanges);
    QObject::disconnect(m_editorCaret);
    // Stays null unless the item now focused is a text item, which covers focus being lost
    // altogether.
    m_editor = now && now->toGraphicsObject() ? qobject_cast<QGraphicsTextItem*>(now->toGraphicsObject()) : nullptr;
    if (m_editor) {
        QGraphicsTextItem* editor = m_editor;
        // The words typed and the caret, told of the text typed into.
        m_editorChanges = connect(editor->document(), &QTextDocument::contentsChange, this,
                                  [this, editor](int position, int removed, int added) {
                                      // The site is looked up at each change, as the editor does
                                      // not carry its id.
                                      const SiteItem* typed = keyboardObject();
                                      QAccessibleInterface* iface =
                                          typed && typed->isEditingText() ? objectInterface(typed->siteID()) : nullptr;
                                      if (!iface || m_editor != editor)
                                          return;
                                      if (removed > 0) {
                                          // By the time contentsChange arrives the removed words
                                          // are gone from the document, so spaces of the same
                                          // number take their place: removing 3 characters at 5 is
                                          // told as three spaces at 5. Position and length are
                                          // right; the wording is not known.
                                          QAccessibleTextRemoveEvent gone(iface, position, QString(removed, QChar(' ')));
                                          QAccessible::updateAccessibility(&gone);
                                      }
                                      if (added > 0) {
                                          // mid stops at the end of the text, so a count that
                                          // reaches beyond it yields only what is there.
                                          const QString text = editor->document()->toPlainText().mid(position, added);
                                          QAccessibleTextInsertEvent typedIn(iface, position, text);
                                          QAccessible::updateAccessibility(&typedIn);
                                      }
                                  });
        // The caret signal belongs to TextEditorItem; any other text item has its words told but
        // not its caret.
        if (auto* typing = qobject_cast<TextEditorItem*>(editor))
            m_editorCaret = connect(typing, &TextEditorItem::selectionChanged, this,
                                [this, editor](TextFormatting::Range) {
                                    const SiteItem* typed = keyboardObject();
                                    QAccessibleInterface* iface =
                                        typed && typed->isEditingText() ? objectInterface(typed->siteID()) : nullptr;
                                    if (!iface || m_editor != editor)
                                        return;
                                    QAccessibleTextCursorEvent caret(iface, editor->textCursor().position());
                                    QAccessible::updateAccessibility(&caret);
                                });
    }
    // Typing starts or ends: the text typed into is the keyboard's object,
    // and editable now (or no longer).
    if (const SiteItem* typed = QAccessible::isActive() ? keyboardObject() : nullptr) {
        if (QAccessibleInterface* iface = objectInterface(typed->siteID())) {
            QAccessible::State changed;
            // Both flags are marked because state() always switches them together.
            changed.editable = true;
            changed.readOnly = true;
            QAccessibleStateChangeEvent state(iface, changed);
            QAccessible::updateAccessibility(&state);
        }
    }
    // Selecting a text and then typing into it leaves the keyboard on the same id, which sync
    // would pass over. The reset makes it announce the focus again, now that the object's state is
    // different.
    m_focused.reset();
    sync();
}

#include "moc_CanvasAccessibility.cpp"
