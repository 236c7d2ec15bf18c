#include "app/WindowRoles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QWidget>

namespace {

// A list or table tells its current entry as focused whenever the entry
// changes, with the keyboard on it or not: a picker's hidden list (the font
// box of the text toolbar, the font panel's lists) or a calendar's day grid
// set from elsewhere would move a screen reader's focus to an entry nobody
// is on. Only the view with the keyboard tells it.
bool isStrayFocus(const QAccessibleEvent* event)
{
    if (event->type() != QAccessible::Focus)
        return false;
    auto* view = qobject_cast<QAbstractItemView*>(event->object());
    return view && !view->hasFocus();
}

void toldUnlessStray(QAccessibleEvent* event)
{
    if (isStrayFocus(event))
        return;
    // Told as Qt tells it, through the platform's bridge.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&toldUnlessStray);
}

} // namespace

QAccessibleInterface* WindowRoles::interfaceFor(const QString& className, QObject* object)
{
    // Reached only when no class below QWidget in the chain had an interface
    // of its own (a main window, dialog, menu or label keeps Qt's).
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (!widget->isWindow())
        return nullptr;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Tool:
        return new QAccessibleWidget(widget, QAccessible::Window);
    case Qt::Dialog:
    case Qt::Sheet:
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    default: return nullptr; // popups, tooltips and the like are no windows to announce
    }
}

void WindowRoles::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&WindowRoles::interfaceFor);
        QAccessible::installUpdateHandler(&toldUnlessStray);
        return true;
    }();
    Q_UNUSED(installed);
}
