#pragma once

// Answers Qt's own (non-native) file dialog as a user does: the folder and
// the name typed into its name field, then its Save or Open button.
// QFileDialog::selectFile() alone leaves the name field as it was while the
// field has the focus, which a shown dialog gives it once its window is
// active, so an answer through it alone is taken or not by timing.
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>
#include <QString>

inline void answerFileDialog(QFileDialog& dialog, const QString& path)
{
    const QFileInfo answer(path);
    dialog.setDirectory(answer.absolutePath());
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(answer.fileName());
    else
        dialog.selectFile(path);
    QMetaObject::invokeMethod(&dialog, "accept");
}
