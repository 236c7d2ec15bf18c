#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

// Saves what a widget shows when QUILLORY_SCREENSHOTS names a folder.
inline void screenshot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOTS");
    if (!folder.isEmpty())
        widget.grab().save(QDir(folder).filePath(name + ".png"));
}
