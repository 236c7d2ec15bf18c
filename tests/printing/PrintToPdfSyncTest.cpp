// A PDF printed to a file is on the disk before it takes the file's name, so
// a crash right after the rename cannot leave a short PDF there. A crash is
// not something a test can cause, so this binary stands in for the C
// library's fsync and rename (its own definitions come first and hand on to
// the real ones) and keeps the order in which they met the test's files.
#include "PrintingTestSupport.h"

#include "printing/PrinterSetup.h"
#include "printing/SheetComposer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <unistd.h>

namespace {

std::mutex callsMutex;
QStringList calls; // "fsync NAME", "rename NAME NAME": file names only

void record(const QString& call)
{
    const std::lock_guard lock(callsMutex);
    calls.append(call);
}

QString nameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString pathOfDescriptor(int fd)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
}

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    record(QStringLiteral("fsync ") + nameOf(pathOfDescriptor(fd)));
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    record(QStringLiteral("rename %1 %2").arg(nameOf(QFile::decodeName(from)), nameOf(QFile::decodeName(to))));
    return next(from, to);
}

TEST(PrintToPdf, ThePdfIsOnTheDiskBeforeItTakesItsNameAndAFailureKeepsTheOldOne)
{
    using namespace testprint;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.pdf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }

    // Nothing to print: the old file stays as it was, and nothing is left beside it.
    QString error;
    EXPECT_FALSE(PrinterSetup::printToPdf(PrintJob(), path, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the old file");
    kept.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("card.pdf")});

    PrintJob job;
    job.pages = pages(2, {300, 300});
    job.sheets = SheetComposer::plainSheets(PrintPages::sizesOf(job.pages), job.paper());
    {
        const std::lock_guard lock(callsMutex);
        calls.clear();
    }
    ASSERT_TRUE(PrinterSetup::printToPdf(job, path, &error)) << error.toStdString();
    // The file, its rename, then its folder: the new name is on the disk
    // too before the print is reported done.
    const QString folderName = QFileInfo(dir.path()).fileName();
    QStringList seen;
    {
        const std::lock_guard lock(callsMutex);
        for (const QString& call : calls) {
            if (call.contains(QLatin1String("card.pdf")) || call == QStringLiteral("fsync ") + folderName)
                seen.append(call);
        }
    }
    ASSERT_EQ(seen.size(), 3) << seen.join(QLatin1String("; ")).toStdString();
    const QString written = seen[0].mid(int(std::strlen("fsync ")));
    EXPECT_TRUE(written.startsWith(QLatin1String(".card.pdf.")) && written.endsWith(QLatin1String(".part")))
        << written.toStdString();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("fsync ") + written, QStringLiteral("rename %1 card.pdf").arg(written),
                                 QStringLiteral("fsync ") + folderName}));
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("card.pdf")});
    EXPECT_EQ(QFileInfo(path).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
}
