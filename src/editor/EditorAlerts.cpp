/*
 * Builds the editor's message boxes for documents and pictures and shows them without waiting for
 * an answer. The specific alerts only compose a title, a sentence and a detail, then go through a
 * warning or an information variant to one shared helper. That helper opens the box and returns it
 * while it is still on screen.
 */
#include "editor/EditorAlerts.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace {

QMessageBox* showAlert(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                       const QString& reason)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setInformativeText(reason);
    // The box deletes itself once closed, so a caller must not keep the returned pointer beyond
    // that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Found by what it says.
    box->setAccessibleName(text);
    if (parent)
        box->setWindowModality(Qt::WindowModal);
    // open() does not block: the caller carries on while the box is showing.
    box->open();
    return box;
}

} // namespace

QMessageBox* EditorAlerts::show(QWidget* parent, const QString& title, const QString& text, const QString& reason)
{
    return showAlert(QMessageBox::Warning, parent, title, text, reason);
}

QMessageBox* EditorAlerts::inform(QWidget* parent, const QString& title, const QString& text, const QString& detail)
{
    return showAlert(QMessageBox::Information, parent, title, text, detail);
}

QMessageBox* EditorAlerts::cannotOpenDocument(QWidget* parent, const QString& path, const QString& reason)
{
    // Only the last part of the path is shown: "/plans/site.qmrf" reads "site.qmrf".
    return show(parent, QStringLiteral("Cannot Open Document"),
                QStringLiteral("The document \"%1\" could not be opened.").arg(QFileInfo(path).fileName()), reason);
}

QMessageBox* EditorAlerts::cannotOpenDocuments(QWidget* parent, const QList<QPair<QString, QString>>& failures)
{
    // Nothing failed, so there is no box; callers must expect null.
    if (failures.isEmpty())
        return nullptr;
    // A single failure gets the sentence that names its document instead of a count.
    if (failures.size() == 1)
        return cannotOpenDocument(parent, failures.first().first, failures.first().second);
    QStringList lines;
    // Both values go into one arg() call, so a "%2" inside a file name stays as it is and is not
    // replaced by the reason.
    for (const auto& [path, reason] : failures)
        lines << QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), reason);
    return show(parent, QStringLiteral("Cannot Open Document"),
                QStringLiteral("%1 documents could not be opened.").arg(failures.size()), lines.join(QLatin1Char('\n')));
}

QMessageBox* EditorAlerts::cannotInsertPicture(QWidget* parent, const QString& path, const QString& reason)
{
    return show(parent, QStringLiteral("Cannot Insert Picture"),
                QStringLiteral("The picture \"%1\" could not be inserted.").arg(QFileInfo(path).fileName()), reason);
}

QMessageBox* EditorAlerts::pictureInsertedWithNote(QWidget* parent, const QString& path, const QString& note)
{
    return inform(parent, QStringLiteral("Picture Inserted"),
                  QStringLiteral("The picture \"%1\" was inserted.").arg(QFileInfo(path).fileName()), note);
}

QMessageBox* EditorAlerts::saveFailed(QWidget* parent, const QString& name, const QString& reason)
{
    // The name is shown as given, not cut down from a path.
    return show(parent, QStringLiteral("Save Failed"), QStringLiteral("The document \"%1\" could not be saved.").arg(name),
                reason);
}
