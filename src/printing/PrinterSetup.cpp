#include "printing/PrinterSetup.h"

#include "printing/PrintDocumentView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryFile>

#include <filesystem>

namespace PrinterSetup {

void configure(QPrinter& printer, const PrintJob& job)
{
    printer.setDocName(job.title);
    printer.setCreator(job.title);
    // Full page first: only then may the margins go below the printer's own.
    printer.setFullPage(true);
    printer.setPageLayout(PrintDocumentView::pageLayout(job));
    printer.setFullPage(true);
}

bool printToPdf(const PrintJob& job, const QString& path, QString* error)
{
    const QFileInfo target(path);
    QTemporaryFile part(target.absoluteDir().filePath(target.fileName() + QStringLiteral(".XXXXXX.part")));
    if (!part.open()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), part.errorString());
        return false;
    }
    part.close();

    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(part.fileName());
        configure(printer, job);
        QString reason;
        if (!PrintDocumentView(job).print(printer, &reason)) {
            if (error)
                *error = reason;
            return false;
        }
    }
    // A temporary file is private to its owner; a PDF is for others to read too.
    QFile::setPermissions(part.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    std::error_code failure;
    std::filesystem::rename(QFile::encodeName(part.fileName()).toStdString(), QFile::encodeName(path).toStdString(),
                            failure);
    if (failure) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(path), QString::fromStdString(failure.message()));
        return false;
    }
    part.setAutoRemove(false);
    return true;
}

} // namespace PrinterSetup
