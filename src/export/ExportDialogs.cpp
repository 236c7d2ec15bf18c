/*
 * Fills in the two callbacks through which the PDF exporter talks to the user: one asks for a path
 * to save to, the other shows a warning. Both hold the window weakly, so once it is destroyed they
 * open without a parent.
 */
#include "export/ExportDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

namespace ExportDialogs {

void install(PdfExporter::Environment& environment, QWidget* window)
{
    const QPointer<QWidget> parent(window);
    environment.chooseSaveFile = [parent](const QString& suggestedPath) -> std::optional<QString> {
        // Titled by what it does: Qt would call a save dialog "Save As".
        QFileDialog dialog(parent, QStringLiteral("Export as PDF"), QFileInfo(suggestedPath).path(),
                           QStringLiteral("PDF (*.pdf)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        // The suggestion is split: its folder went to the constructor and its name goes here, so
        // "/home/a/Plan.pdf" opens "/home/a" with "Plan.pdf" filled in.
        dialog.selectFile(QFileInfo(suggestedPath).fileName());
        if (parent)
            dialog.setWindowModality(Qt::WindowModal);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    environment.showAlert = [parent](const ExportAlert& alert, PdfExporter::AlertPresentation presentation) {
        // A sheet needs a window to belong to; without one the alert becomes application-modal and
        // waits.
        const bool sheet = presentation == PdfExporter::AlertPresentation::sheet && parent;
        // On the heap, since open() returns while the box is still showing; it deletes itself when
        // closed.
        auto* box = new QMessageBox(QMessageBox::Warning, QString(), alert.messageText, QMessageBox::Ok,
                                    sheet ? parent.data() : nullptr);
        box->setInformativeText(alert.informativeText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        if (sheet) {
            box->setWindowModality(Qt::WindowModal);
            box->open();
        } else {
            box->setWindowModality(Qt::ApplicationModal);
            box->exec();
        }
    };
}

} // namespace ExportDialogs
