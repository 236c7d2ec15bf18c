#include "editing/QMRFFileHandler.h"

#include "editing/EditingContext.h"
#include "editing/NotificationNames.h"
#include "editing/SiteValidation.h"
#include "platform/DiagnosticLog.h"
#include "platform/FileBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <variant>

namespace {

// What the worker hands back: the document with what was left out of it,
// or why there is none.
struct ParsedDocument {
    QMRFFile document;
    QString note;
    QMRFFileHandler::InitialOrder order;
};
using Parsed = std::variant<ParsedDocument, QMRFFileHandler::OpenError>;

Parsed readAndParse(const QString& path, bool drawableOnly)
{
    using Code = QMRFFileHandler::OpenError::Code;
    QString unreadable;
    std::optional<FileBytes> file = FileBytes::read(path, &unreadable);
    if (!file)
        return QMRFFileHandler::OpenError{Code::unreadable, path, unreadable};
    // What the reader has read is handed back as it goes: the design's text
    // and its decoded pictures are never both held whole.
    auto parsed = QMRFFile::parse(file->bytes(), [&file](qsizetype consumed) { file->discardBefore(consumed); });
    if (!parsed) {
        const QMRFError& error = parsed.error();
        return QMRFFileHandler::OpenError{Code::notADocument, path,
                                          error.description.isEmpty() ? error.domain : error.description};
    }
    ParsedDocument opened{std::move(parsed).value(), {}, {}};
    if (drawableOnly) {
        // Refused and cleaned as the synchronous open does it.
        if (const std::optional<QString> impossible = impossiblePagesReason(opened.document))
            return QMRFFileHandler::OpenError{Code::notADocument, path, *impossible};
        opened.note = removeUndrawableSites(opened.document);
    }
    opened.order = QMRFFileHandler::initialSiteOrder(opened.document);
    return opened;
}

} // namespace

std::shared_ptr<EditorWrapper> QMRFFileHandler::openFileInBackground(const QString& path,
                                                                     std::function<void()> aboutToInstall,
                                                                     std::function<void(bool opened)> finished)
{
    m_lastOpenError.reset();
    m_lastOpenNote.clear();
    const QFileInfo info(path);
    const QString lower = path.toLower();
    // What can be told without reading is told at once, as openFile tells it.
    if (!info.exists() || info.isDir() || (!lower.endsWith(QLatin1String(".qmrf")) && !lower.endsWith(QLatin1String(".qmr")))) {
        defer([this] { resetPivotsOfWrapper(); });
        defer([this] { setObjectScaleAdjustment(1.0); });
        if (!info.exists())
            return failOpen({OpenError::Code::missingFile, path, {}});
        if (info.isDir())
            return failOpen({OpenError::Code::unreadable, path, QStringLiteral("it is a folder")});
        return failOpen({OpenError::Code::unsupportedExtension, path, {}});
    }

    const quint64 generation = ++m_backgroundOpenGeneration;
    announceOpening(path);
    DiagnosticLog::line(QStringLiteral("🗂️ QMRF FILE: Opening file: ") + info.fileName());

    // The parse counts as deferred work, so whoever settles the controller
    // waits for it. The watcher goes with the handler, and its answer with it.
    ++m_deferredWork;
    auto* watcher = new QFutureWatcher<Parsed>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation, path, aboutToInstall = std::move(aboutToInstall),
             finished = std::move(finished)] {
                watcher->deleteLater();
                // Moved out, never copied: a large design is not held twice.
                auto parsed = std::make_shared<Parsed>(watcher->future().takeResult());
                const auto apply = [this, parsed, generation, path, aboutToInstall, finished] {
                    // A close or a later open came first: this parse is stale.
                    const bool current = generation == m_backgroundOpenGeneration && m_isFileOpen && !m_qmrfFile
                                         && m_currentFilePath == path;
                    if (current) {
                        if (auto* error = std::get_if<OpenError>(parsed.get())) {
                            m_lastOpenError = *error;
                            setFileOpen(false);
                            setCurrentFilePath(std::nullopt);
                            if (finished)
                                finished(false);
                        } else {
                            if (aboutToInstall)
                                aboutToInstall();
                            auto& opened = std::get<ParsedDocument>(*parsed);
                            m_lastOpenNote = opened.note;
                            installOpenedDocument(std::move(opened.document), std::move(opened.order));
                            if (finished)
                                finished(true);
                        }
                    }
                    deferredWorkDone();
                };
                // Its texts are first drawn with the fonts of the start-up,
                // never with a stand-in drawn over later.
                if (std::holds_alternative<ParsedDocument>(*parsed))
                    m_context.whenFontsRegistered(this, apply);
                else
                    apply();
            });
    watcher->setFuture(QtConcurrent::run(&m_context.backgroundPool(), [path, hook = m_backgroundOpenHook, drawableOnly = m_drawableOnly] {
        if (hook)
            hook();
        return readAndParse(path, drawableOnly);
    }));
    return makeWrapper();
}
