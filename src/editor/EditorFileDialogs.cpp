/*
 * Asks the user the questions that an editor window's file operations depend on, and hands back
 * plain answers: a path or nothing, yes or no. Each call builds its dialog on the stack, blocks in
 * exec() until it is dismissed and keeps nothing afterwards. The yes-or-no questions share one
 * helper and differ in their texts, button role and default button, while the static functions
 * only build wording.
 */
#include "editor/EditorFileDialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

std::optional<QString> EditorFileDialogs::chooseSaveFile(QWidget* window, const QString& title,
                                                         const QString& message, const QString& folder,
                                                         const QString& name, const QString& filter)
{
    QFileDialog dialog(window, title, folder, filter);
    dialog.setObjectName(title);
    dialog.setAccessibleName(title);
    // The label below is placed through the dialog's own grid layout, which a native dialog need
    // not have.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // In save mode Qt's dialog itself asks before it accepts the name of an existing file, as that
    // check is not switched off here.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Lets a name be accepted that no file has yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(name);
    if (!message.isEmpty()) {
        // Qt's own dialog has no message line: it goes above the file list.
        auto* label = new QLabel(message, &dialog);
        label->setWordWrap(true);
        label->setAccessibleName(message);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // Set before exec(), which otherwise blocks the whole application; with no window to attach
    // to, that default stays.
    if (window)
        dialog.setWindowModality(Qt::WindowModal);
    // exec() runs a nested event loop, so timers and other windows' events are still handled
    // before it returns.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

namespace {

// A window-modal warning that asks one thing: true when `act` was pressed.
// Return presses `act` only where what it does loses nothing.
bool askInSheet(QWidget* window, const QString& question, const QString& informative, const QString& act,
                QMessageBox::ButtonRole role, bool returnActs)
{
    QMessageBox sheet(window);
    sheet.setIcon(QMessageBox::Warning);
    sheet.setText(question);
    sheet.setAccessibleName(question);
    sheet.setInformativeText(informative);
    QPushButton* acting = sheet.addButton(act, role);
    QPushButton* cancel = sheet.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    sheet.setDefaultButton(returnActs ? acting : cancel);
    // Escape or closing the box counts as Cancel, so the answer is then false.
    sheet.setEscapeButton(cancel);
    if (window)
        sheet.setWindowModality(Qt::WindowModal);
    sheet.exec();
    // The buttons belong to the sheet, so the pointers are compared while it still exists.
    return sheet.clickedButton() == acting;
}

} // namespace

bool EditorFileDialogs::confirmReplace(QWidget* window, const QString& question, const QString& informative)
{
    // Replacing loses files: it is never what Return does.
    return askInSheet(window, question, informative, QStringLiteral("Replace"), QMessageBox::AcceptRole, false);
}

bool EditorFileDialogs::confirmRevert(QWidget* window, const QString& designName)
{
    return askInSheet(window, revertMessage(designName), revertInformativeText(), QStringLiteral("Revert"),
                      QMessageBox::AcceptRole, true);
}

bool EditorFileDialogs::confirmSaveOverChangedFile(QWidget* window, const QString& designName)
{
    // What the other program wrote is lost by a save: never what Return does.
    return askInSheet(window, changedFileMessage(designName), changedFileInformativeText(),
                      QStringLiteral("Save Anyway"), QMessageBox::DestructiveRole, false);
}

QString EditorFileDialogs::changedFileMessage(const QString& designName)
{
    return QStringLiteral("The file of \"%1\" has been changed since you opened or saved it.").arg(designName);
}

QString EditorFileDialogs::changedFileInformativeText()
{
    return QStringLiteral("Another program or window wrote to it. Saving replaces what it wrote; Save As... keeps both.");
}

QString EditorFileDialogs::revertMessage(const QString& designName)
{
    return QStringLiteral("Revert to the last saved version of \"%1\"?").arg(designName);
}

QString EditorFileDialogs::revertInformativeText()
{
    return QStringLiteral("Your changes will be lost if you don't save them.");
}

EditorFileDialogs& EditorFileDialogs::standard()
{
    // Built on the first call and kept until the program exits, so the reference stays valid for
    // callers.
    static EditorFileDialogs dialogs;
    return dialogs;
}
