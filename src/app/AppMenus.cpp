#include "app/AppMenus.h"

#include "editing/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

const QList<AppMenus::Item>& AppMenus::table()
{
    using NN = QLatin1String;
    static const QList<Item> items{
        {QStringLiteral("File"), QStringLiteral("Close"), QKeySequence(QStringLiteral("Ctrl+W")), Action::closeWindow,
         NN()},
        {QStringLiteral("View"), QStringLiteral("Zoom In"), QKeySequence(QStringLiteral("Ctrl++")), Action::post,
         NotificationNames::requestZoomIn},
        {QStringLiteral("View"), QStringLiteral("Zoom Out"), QKeySequence(QStringLiteral("Ctrl+-")), Action::post,
         NotificationNames::requestZoomOut},
        {QStringLiteral("View"), QStringLiteral("Zoom To Fit"), QKeySequence(QStringLiteral("Ctrl+=")), Action::post,
         NotificationNames::requestZoomToFit},
        // The arrow keys stay with the canvas, which nudges the selection with them.
        {QStringLiteral("View"), QStringLiteral("Next Panel"), QKeySequence(), Action::post,
         NotificationNames::requestNextPanel},
        {QStringLiteral("View"), QStringLiteral("Previous Panel"), QKeySequence(), Action::post,
         NotificationNames::requestPreviousPanel},
    };
    return items;
}

void AppMenus::install(QMainWindow& window, NotificationCenter& center)
{
    QMenuBar* bar = window.menuBar();
    for (const Item& item : table()) {
        QMenu* menu = nullptr;
        for (QAction* existing : bar->actions()) {
            if (existing->menu() && existing->text() == item.menu)
                menu = existing->menu();
        }
        if (!menu)
            menu = bar->addMenu(item.menu);
        QAction* action = menu->addAction(item.title);
        action->setShortcut(item.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        if (item.action == Action::closeWindow) {
            QObject::connect(action, &QAction::triggered, &window, [&window] { window.close(); });
        } else {
            const QString request = item.request;
            QObject::connect(action, &QAction::triggered, &window, [&center, request] { center.post(request); });
        }
    }
}
