#pragma once

#include <QKeySequence>
#include <QLatin1String>
#include <QList>
#include <QString>

class NotificationCenter;
class QMainWindow;

// The application's menus as one table: each window's menu bar is built from
// it. An item either posts its request to every window (the key editor acts
// on it) or acts on the window it belongs to.
struct AppMenus {
    enum class Action { post, closeWindow };
    struct Item {
        QString menu;
        QString title;
        QKeySequence keys;
        Action action = Action::post;
        QLatin1String request; // for Action::post
    };

    static const QList<Item>& table();
    // Builds `window`'s menu bar from the table.
    static void install(QMainWindow& window, NotificationCenter& center);
};
