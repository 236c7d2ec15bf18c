// The menu of a right click on a selected site: stacking, grouping, centring
// and deleting, all acting on the whole selection. The arrange items post the
// Arrange menu's own requests, which only the key editor window acts on.
#include "canvas/CanvasScene.h"

#include "canvas/SiteItem.h"
#include "canvas/SiteToolbarRequests.h"
#include "editing/QMRFFileHandler.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/SiteSelectionManager.h"
#include "platform/NotificationCenter.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QIcon>
#include <QMenu>

namespace {

// One arrange row of the menu. The strings are not owned, so they must outlive the entry, as
// literals do; `title` is translated only when its action is made.
struct ArrangeItem {
    const char* title;
    const char* icon; // freedesktop icon theme name
    QKeySequence shortcut;
    QLatin1String request;
};

} // namespace

// Builds the menu without showing it, and returns null when there is no item or wrapper, the id is
// empty or the site is not selected. A menu made without a parent is the caller's to delete.
QMenu* CanvasScene::siteContextMenu(SiteItem* item, QWidget* parent)
{
    if (!item || !m_wrapper || item->siteID().isEmpty()
        || !m_wrapper->selectionManager().selectedSiteIDs().contains(item->siteID()))
        return nullptr;
    const SiteSelectionManager& selection = m_wrapper->selectionManager();
    const qsizetype selected = selection.selectedSiteIDs().size();
    const bool isGroup = selection.isSelectionAGroup();

    auto* menu = new QMenu(parent);
    menu->setAccessibleName(QStringLiteral("Object Menu"));
    // A frame's tools, as its toolbar has them: the keyboard's way to them.
    if (item->site().siteType() == SiteItem::Site::SiteType::frame && selected == 1) {
        for (const FrameToolbarButton& button : FrameToolbarButton::all()) {
            const bool replace = button.action == FrameToolbarButton::Action::replace;
            QAction* action =
                menu->addAction(replace ? tr("Replace Image...") : QString::fromLatin1(button.label));
            action->setToolTip(QString::fromLatin1(button.help));
            // The id and action are captured by value, so a press needs neither the item nor the
            // loop's button to be still there.
            connect(action, &QAction::triggered, this, [this, id = item->siteID(), action = button.action] {
                FrameToolbarButton::of(action).press(m_center, m_wrapper->fileHandler(), id);
            });
            // Separators split the tools into groups, and the last one parts them from the
            // stacking items.
            if (replace || button.action == FrameToolbarButton::Action::nudgeDown
                || button.action == FrameToolbarButton::Action::zoomOut)
                menu->addSeparator();
        }
    }
    // Returns the action so that a caller can still enable or disable it, as Group and Ungroup do.
    auto add = [this, menu](const ArrangeItem& entry) {
        QAction* action = menu->addAction(QIcon::fromTheme(QLatin1String(entry.icon)), tr(entry.title));
        action->setShortcut(entry.shortcut);
        // Some platforms hide shortcuts in context menus unless an action asks for them.
        action->setShortcutVisibleInContextMenu(true);
        // Copied because the entry is often a temporary, gone long before the action fires.
        const QString request = entry.request;
        connect(action, &QAction::triggered, this, [this, request] { m_center.post(request); });
        return action;
    };
    const ArrangeItem stacking[] = {
        {"Bring to Front", "go-top", QKeySequence(Qt::CTRL | Qt::Key_BracketRight), NotificationNames::BringToFrontAction},
        {"Send to Back", "go-bottom", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), NotificationNames::SendToBackAction},
        {"Bring Forward", "go-up", QKeySequence(Qt::CTRL | Qt::Key_Greater), NotificationNames::BringForwardAction},
        {"Send Backward", "go-down", QKeySequence(Qt::CTRL | Qt::Key_Less), NotificationNames::SendBackwardAction},
    };
    for (const ArrangeItem& entry : stacking)
        add(entry);
    menu->addSeparator();
    // Three loose sites can be grouped but not ungrouped. Once the selection is a group, the two
    // items swap.
    add({"Group", "object-group", QKeySequence(Qt::CTRL | Qt::Key_G), NotificationNames::GroupItemsAction})
        ->setEnabled(selected >= 2 && !isGroup);
    add({"Ungroup", "object-ungroup", QKeySequence(Qt::CTRL | Qt::Key_U), NotificationNames::UngroupItemsAction})
        ->setEnabled(isGroup);
    menu->addSeparator();
    add({"Move to Horizontal Center", "align-horizontal-center", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H),
         NotificationNames::MoveToHorizontalCenterAction});
    add({"Move to Vertical Center", "align-vertical-center", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V),
         NotificationNames::MoveToVerticalCenterAction});
    menu->addSeparator();
    QAction* remove = menu->addAction(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Delete"));
    // Unlike the arrange items, this calls the scene directly and posts no request.
    connect(remove, &QAction::triggered, this, &CanvasScene::deleteSelection);
    return menu;
}

void CanvasScene::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    // Null stands for empty ground as well as for a site outside the selection. Ignoring the event
    // then leaves it to other handlers.
    QMenu* menu = siteContextMenu(siteItemAt(event->scenePos()));
    if (!menu) {
        event->ignore();
        return;
    }
    event->accept();
    // exec() runs its own event loop until the menu closes, and the chosen action fires within it.
    // The menu must therefore live until it returns, and having no parent here, it is deleted by
    // hand.
    menu->exec(event->screenPos());
    delete menu;
}
