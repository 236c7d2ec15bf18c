#include "printing/PrinterSetup.h"

#include "printing/PrintDocumentView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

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

namespace {

QString cannotWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

// Puts the file QPrinter wrote at `written` on the disk, then gives it the
// name `path`, as QSaveFile does: a crash at any moment leaves the old file
// or the whole new one, never a short one under the final name.
std::optional<QString> commit(const QString& written, const QString& path)
{
    const QByteArray from = QFile::encodeName(written);
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return cannotWrite(path, qt_error_string(errno));
    const bool synced = ::fsync(fd) == 0;
    const int code = errno;
    ::close(fd);
    if (!synced)
        return cannotWrite(path, qt_error_string(code));
    if (::rename(from.constData(), QFile::encodeName(path).constData()) != 0)
        return cannotWrite(path, qt_error_string(errno));
    return std::nullopt;
}

} // namespace

bool printToPdf(const PrintJob& job, const QString& path, QString* error)
{
    const QFileInfo target(path);
    QTemporaryFile part(target.absoluteDir().filePath(target.fileName() + QStringLiteral(".XXXXXX.part")));
    if (!part.open()) {
        if (error)
            *error = cannotWrite(path, part.errorString());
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
    if (const auto failure = commit(part.fileName(), path)) {
        if (error)
            *error = *failure;
        return false;
    }
    part.setAutoRemove(false);
    return true;
}

} // namespace PrinterSetup
