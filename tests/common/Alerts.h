#pragma once

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QString>

// The visible alerts of the application with this window title, whether a
// window of their own or a sheet on another window.
inline QList<QMessageBox*> alerts(const QString& title)
{
    QList<QMessageBox*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->windowTitle() == title)
            found << box;
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->windowTitle() == title && !found.contains(box))
            found << box;
    }
    return found;
}
