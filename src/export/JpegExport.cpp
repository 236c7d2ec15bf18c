#include "export/JpegExport.h"

#include "document/QMRFFile.h"
#include "export/JpegStream.h"
#include "export/PdfGeneration.h"
#include "platform/DiagnosticLog.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>
#include <cstdio>
#include <sys/file.h>
#include <variant>
#include <vector>

namespace {

void logLine(const QString& message)
{
    DiagnosticLog::line(QStringLiteral("❌ JPEG EXPORT: ") + message);
}

// Pages come with transparency where nothing is drawn; a JPEG has none, so
// they are laid on white paper in their own pixels, not in a second image.
void layOnWhite(QImage& page)
{
    if (!page.hasAlphaChannel())
        return;
    if (page.format() != QImage::Format_ARGB32_Premultiplied && page.format() != QImage::Format_ARGB32)
        page.convertTo(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&page);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    painter.fillRect(page.rect(), Qt::white);
    painter.end();
    page.reinterpretAsFormat(QImage::Format_RGB32);
}

// A page as drawn for its file: a whole image, or, for a page larger than
// a whole image may be, its bands, encoded as they are drawn.
struct DrawnPage {
    QImage image;
    std::shared_ptr<PageBands> bands;
    // With no page: the pieces in hand that could not be drawn, if that is why.
    QStringList undrawn;

    bool isNull() const { return image.isNull() && !bands; }
};

DrawnPage drawPage(const PageSource& pages, int panel)
{
    if (!pages)
        return {};
    if (!pages.bands())
        return {pages(panel, JpegExport::dotsPerInch), nullptr, {}};
    std::shared_ptr<PageBands> bands = pages.bands()(panel, JpegExport::dotsPerInch);
    if (!bands)
        return {};
    QSize pixels = bands->pixelSize();
    // A page beyond the sides a JPEG can have (a long banner) is drawn again
    // at the resolution that keeps within them.
    const double longest = std::max(pixels.width(), pixels.height());
    if (longest > double(JpegStream::largestSide)) {
        const double shrink = JpegStream::largestSide / longest;
        bands = pages.bands()(panel, std::floor(bands->dotsPerInch() * shrink * 0.999 * 1000) / 1000);
        if (!bands)
            return {};
        pixels = bands->pixelSize();
    }
    if (qint64(pixels.width()) * pixels.height() > wholePagePixels)
        return {QImage(), std::move(bands), {}};
    // A page of ordinary size is one band: the whole page, as drawn whole.
    QImage image = bands->band(0, pixels.height());
    if (!bands->undrawn().isEmpty())
        return {QImage(), nullptr, bands->undrawn()};
    return {std::move(image), nullptr, {}};
}

// Encodes `page` band by band into a file made whole beside `path`; as
// writePageAside below.
std::variant<std::unique_ptr<WholeFile>, QString> writeBandsAside(PageBands& page, const QString& path)
{
    auto file = std::make_unique<WholeFile>(path);
    if (!file->create())
        return file->failure().value_or(QString());
    const QString problem = JpegStream::write(page, *file, JpegExport::quality, bandPixels);
    if (file->failure())
        return *file->failure();
    if (!problem.isEmpty())
        return problem;
    if (!file->finish())
        return file->failure().value_or(QString());
    return file;
}

// Encodes `page` into a file made whole beside `path`, not yet in its place
// (an old file of that name stays as it was); the file, or the reason it
// could not be written.
std::variant<std::unique_ptr<WholeFile>, QString> writePageAside(const QImage& page, const QString& path)
{
    auto file = std::make_unique<WholeFile>(path);
    if (!file->create())
        return file->failure().value_or(QString());
    QImageWriter writer(file.get(), "jpeg");
    writer.setQuality(JpegExport::quality);
    const bool encoded = writer.write(page);
    // A write the file refused is the reason the encoder stopped, and says
    // more than the encoder does.
    if (file->failure())
        return *file->failure();
    if (!encoded)
        return writer.errorString();
    if (!file->finish())
        return file->failure().value_or(QString());
    return file;
}

const QString notDrawnReason = QStringLiteral("the page could not be drawn");

const QString setRecordSuffix = QStringLiteral(".jpeg-set");

// The record of the set about to be put in place: one line per page, its
// finished file's name and the page's name, both in `folder`. Made whole and
// synced before the first rename; none when it could not be written.
std::unique_ptr<WholeFile> writeSetRecord(const QString& absoluteBase,
                                          const std::vector<std::pair<int, std::unique_ptr<WholeFile>>>& aside)
{
    const QFileInfo base(absoluteBase);
    auto record = std::make_unique<WholeFile>(
        base.absoluteDir().filePath(QLatin1Char('.') + base.fileName() + setRecordSuffix));
    if (!record->create())
        return nullptr;
    QByteArray lines;
    for (const auto& [number, file] : aside) {
        lines += QFile::encodeName(QFileInfo(file->temporaryPath()).fileName()) + '\t'
                 + QFile::encodeName(QFileInfo(JpegExport::pageFilePath(absoluteBase, number)).fileName()) + '\n';
    }
    if (record->write(lines) != lines.size() || !record->commit())
        return nullptr;
    return record;
}

} // namespace

namespace JpegExport {

QString dialogTitle()
{
    return QStringLiteral("Save as JPEG");
}

QString dialogMessage()
{
    return QStringLiteral(
        "Choose a location and base name for the JPEG files. Page numbers (e.g., _Page1) will be appended.");
}

QString offeredName(const QString& designName)
{
    QString name = designName;
    name.replace(QLatin1Char('/'), QLatin1Char(':'));
    return name;
}

QString basePathOfChosenFile(const QString& chosenFile)
{
    const QFileInfo chosen(chosenFile);
    const QString name = chosen.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name that is all extension (".jpg") keeps it rather than become empty.
    const QString base = dot > 0 ? name.left(dot) : name;
    return QDir(chosen.absolutePath()).filePath(base);
}

QString pageFilePath(const QString& basePath, int pageNumber)
{
    return basePath + QStringLiteral("_Page") + QString::number(pageNumber) + QStringLiteral(".jpg");
}

QStringList existingPageFiles(const QString& basePath, int pageCount)
{
    QStringList existing;
    for (int page = 1; page <= pageCount; ++page) {
        const QString path = pageFilePath(basePath, page);
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            existing << path;
    }
    return existing;
}

QString replaceQuestion(const QStringList& existing)
{
    if (existing.size() == 1)
        return QStringLiteral("\"%1\" already exists. Do you want to replace it?")
            .arg(QFileInfo(existing.first()).fileName());
    return QStringLiteral("%1 page files already exist in \"%2\". Do you want to replace them?")
        .arg(existing.size())
        .arg(QFileInfo(existing.value(0)).absoluteDir().dirName());
}

QString replaceInformativeText(const QStringList& existing)
{
    QStringList names;
    for (const QString& path : existing)
        names << QFileInfo(path).fileName();
    const QString replaced = existing.size() == 1 ? QStringLiteral("Replacing it will overwrite its contents.")
                                                  : QStringLiteral("Replacing them will overwrite their contents: %1.")
                                                        .arg(names.join(QStringLiteral(", ")));
    return replaced;
}

} // namespace JpegExport

QString JpegExportAlert::line() const
{
    QString text = informativeText;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return messageText + QStringLiteral(": ") + text;
}

JpegExportAlert JpegExportOutcome::alert() const
{
    switch (status) {
    case Status::noDocument:
        return {QStringLiteral("Cannot Export JPEG"),
                QStringLiteral("Required components (window or file data) are missing.")};
    case Status::nothingRendered: {
        const QString text =
            QStringLiteral("Could not render any pages for export. Please check the file integrity or console logs.");
        // The pages that could not be drawn for a piece of them name it.
        QStringList named;
        for (int page : failedPages) {
            const QString reason = failureReasons.value(page, notDrawnReason);
            if (reason != notDrawnReason)
                named << QStringLiteral("page %1: %2").arg(page).arg(reason);
        }
        if (named.isEmpty())
            return {QStringLiteral("JPEG Export Failed"), text};
        return {QStringLiteral("JPEG Export Failed"), text + QStringLiteral("\nError: ") + named.join(QStringLiteral("; "))};
    }
    case Status::exported:
        break;
    }
    if (failedPages.isEmpty())
        return {QStringLiteral("JPEG Export Successful"),
                QStringLiteral("The pages have been exported as JPEG files to:\n") + folder, true};
    QStringList numbers;
    for (int page : failedPages)
        numbers << QString::number(page);
    const QString failed = QStringLiteral("Failed to export page(s): ") + numbers.join(QStringLiteral(", "));
    // The pages are put in place together only once every one is written:
    // a failure before that leaves every file as it was.
    if (written.isEmpty())
        return {QStringLiteral("JPEG Export Failed"),
                failed + QStringLiteral(". No page file was written or replaced.\nError: ") + failureReasonText()};
    return {QStringLiteral("JPEG Export Incomplete"), failed + QStringLiteral(".\nError: ") + failureReasonText()};
}

QString JpegExportOutcome::failureReasonText() const
{
    // One reason for every page (a full disk) is said once; several are
    // told page by page.
    QStringList reasons;
    for (int page : failedPages) {
        const QString reason = failureReasons.value(page, notDrawnReason);
        if (!reasons.contains(reason))
            reasons << reason;
    }
    if (reasons.size() <= 1)
        return reasons.value(0);
    QStringList pages;
    for (int page : failedPages)
        pages << QStringLiteral("page %1: %2").arg(page).arg(failureReasons.value(page, notDrawnReason));
    return pages.join(QStringLiteral("; "));
}

// --- The export ------------------------------------------------------------------

JpegExportOutcome JpegExporter::exportPages(int pageCount, const PageSource& pages, const QString& basePath,
                                            QThreadPool* renderAhead)
{
    JpegExportOutcome outcome;
    outcome.status = JpegExportOutcome::Status::exported;
    outcome.pageCount = std::max(pageCount, 0);
    const QString absoluteBase = QFileInfo(basePath).absoluteFilePath();
    outcome.folder = QFileInfo(absoluteBase).absolutePath();

    // A set an earlier export was killed while putting in place is
    // completed before any page of this one is written (which would take the
    // finished pages of that set for leftovers).
    JpegExport::completeInterruptedSets(outcome.folder);

    auto draw = [&pages](int panel) { return drawPage(pages, panel); };
    QFuture<DrawnPage> next;
    if (renderAhead && outcome.pageCount > 0)
        next = QtConcurrent::run(renderAhead, draw, 0);
    int drawn = 0;
    QList<int> notDrawn;
    // Every page is written aside first; the set takes the old one's place
    // only once each page is whole, so a failure (a full disk, a page not
    // drawn) or a killed export never leaves new pages beside old ones.
    std::vector<std::pair<int, std::unique_ptr<WholeFile>>> aside;
    for (int panel = 0; panel < outcome.pageCount; ++panel) {
        DrawnPage page = renderAhead ? next.takeResult() : draw(panel);
        if (renderAhead)
            next = panel + 1 < outcome.pageCount ? QtConcurrent::run(renderAhead, draw, panel + 1) : QFuture<DrawnPage>();
        const int number = panel + 1;
        if (page.isNull()) {
            logLine(QStringLiteral("page %1 could not be rendered").arg(number));
            notDrawn << number;
            outcome.failedPages << number;
            // A page that failed for a piece it could not draw names it, as
            // a page drawn in bands does.
            outcome.failureReasons.insert(number, page.undrawn.isEmpty()
                                                      ? notDrawnReason
                                                      : QStringLiteral("the page could not be drawn whole: %1")
                                                            .arg(page.undrawn.join(QStringLiteral("; "))));
            continue;
        }
        ++drawn;
        const QString path = JpegExport::pageFilePath(absoluteBase, number);
        std::variant<std::unique_ptr<WholeFile>, QString> written;
        if (page.bands) {
            written = writeBandsAside(*page.bands, path);
            page.bands.reset();
        } else {
            layOnWhite(page.image);
            written = writePageAside(page.image, path);
        }
        if (auto* reason = std::get_if<QString>(&written)) {
            logLine(QStringLiteral("page %1 could not be written to %2: %3").arg(number).arg(path, *reason));
            outcome.failedPages << number;
            outcome.failureReasons.insert(number, *reason);
            continue;
        }
        // After a failure a page is still written, to name every page that
        // fails, but never kept.
        if (outcome.failedPages.isEmpty())
            aside.emplace_back(number, std::move(std::get<std::unique_ptr<WholeFile>>(written)));
    }
    if (drawn == 0) {
        outcome.status = JpegExportOutcome::Status::nothingRendered;
        outcome.failedPages = notDrawn;
    }
    if (!outcome.failedPages.isEmpty())
        return outcome; // the pages aside are thrown away with `aside`
    // One rename right after another: the folders are synced once all are in
    // place, so that no wait on the disk falls between two pages. The record
    // lets the next export or start finish the renames should this one be
    // killed between two of them.
    const std::unique_ptr<WholeFile> record = writeSetRecord(absoluteBase, aside);
    const QString recordPath = [&absoluteBase] {
        const QFileInfo base(absoluteBase);
        return base.absoluteDir().filePath(QLatin1Char('.') + base.fileName() + setRecordSuffix);
    }();
    // Held locked while the pages are renamed: another export in the folder
    // leaves a set still going alone.
    QFile held(recordPath);
    if (!record)
        logLine(QStringLiteral("the record of the set could not be written beside %1").arg(absoluteBase));
    else if (held.open(QIODevice::ReadOnly))
        ::flock(held.handle(), LOCK_EX);
    QStringList placedFolders;
    for (auto& [number, file] : aside) {
        const QString path = JpegExport::pageFilePath(absoluteBase, number);
        if (!file->place(WholeFile::FolderSync::later)) {
            const QString reason = file->failure().value_or(QString());
            logLine(QStringLiteral("page %1 could not be put in place at %2: %3").arg(number).arg(path, reason));
            outcome.failedPages << number;
            outcome.failureReasons.insert(number, reason);
            continue;
        }
        if (!placedFolders.contains(file->placedFolder()))
            placedFolders << file->placedFolder();
        outcome.written << path;
    }
    for (const QString& folder : placedFolders)
        WholeFile::syncFolder(folder);
    if (record)
        QFile::remove(recordPath);
    held.close();
    return outcome;
}

int JpegExport::completeInterruptedSets(const QString& folderPath)
{
    const QDir folder(folderPath);
    if (folderPath.isEmpty() || !folder.exists())
        return 0;
    int completed = 0;
    const QStringList records =
        folder.entryList({QStringLiteral(".*") + setRecordSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : records) {
        QFile record(folder.filePath(name));
        if (!record.open(QIODevice::ReadOnly))
            continue;
        if (::flock(record.handle(), LOCK_EX | LOCK_NB) != 0)
            continue; // an export still putting its set in place
        bool renamed = false;
        for (const QByteArray& line : record.readAll().split('\n')) {
            const QList<QByteArray> names = line.split('\t');
            if (names.size() != 2 || names[0].contains('/') || names[1].contains('/') || names[0].isEmpty()
                || names[1].isEmpty())
                continue;
            // A page already renamed has no finished file any more.
            const QByteArray from = QFile::encodeName(folder.filePath(QFile::decodeName(names[0])));
            const QByteArray to = QFile::encodeName(folder.filePath(QFile::decodeName(names[1])));
            if (::rename(from.constData(), to.constData()) == 0)
                renamed = true;
        }
        record.close();
        if (renamed) {
            WholeFile::syncFolder(folder.absolutePath());
            DiagnosticLog::line(QStringLiteral("🧩 JPEG EXPORT: completed the set an earlier export left in %1")
                                    .arg(folder.absolutePath()));
            ++completed;
        }
        QFile::remove(folder.filePath(name));
    }
    return completed;
}

JpegExporter::JpegExporter(QObject* parent, bool renderAhead) : QObject(parent), m_renderAheadEnabled(renderAhead)
{
    qRegisterMetaType<JpegExportOutcome>();
    m_writer.setMaxThreadCount(1);
    m_renderAhead.setMaxThreadCount(1);
}

JpegExporter::~JpegExporter()
{
    m_writer.waitForDone();
    m_renderAhead.waitForDone();
}

bool JpegExporter::start(std::shared_ptr<const QMRFFile> document, PageSource pages, const QString& basePath)
{
    if (m_busy)
        return false;
    m_busy = true;
    if (!document) {
        JpegExportOutcome outcome;
        outcome.status = JpegExportOutcome::Status::noDocument;
        QMetaObject::invokeMethod(this, [this, outcome] { report(outcome); }, Qt::QueuedConnection);
        return true;
    }
    const int pageCount = int(document->zedocument.greetingCard.panels.size());
    QThreadPool* renderAhead = m_renderAheadEnabled ? &m_renderAhead : nullptr;
    // The document copy travels with the pages that draw from it and is
    // released on the worker once the last page is written.
    m_writer.start([this, document = std::move(document), pages = std::move(pages), basePath, pageCount,
                    renderAhead]() mutable {
        const JpegExportOutcome outcome = exportPages(pageCount, pages, basePath, renderAhead);
        pages = {};
        document.reset();
        // The exporter waits for this task when it goes, so it is still
        // there to be called; a call still queued when it goes is dropped.
        QMetaObject::invokeMethod(this, [this, outcome] { report(outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void JpegExporter::report(const JpegExportOutcome& outcome)
{
    m_busy = false;
    emit finished(outcome);
}

#include "moc_JpegExport.cpp"
