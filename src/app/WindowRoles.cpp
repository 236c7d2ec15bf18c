#include "app/WindowRoles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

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
        return true;
    }();
    Q_UNUSED(installed);
}
