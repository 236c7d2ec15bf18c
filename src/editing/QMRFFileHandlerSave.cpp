// Saving the open document: what a save takes from the controller when it
// starts, and what it changes in the controller once the file is written.
// The writing itself is DocumentSaver's.
#include "editing/QMRFFileHandler.h"

#include "editing/EditingContext.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/SitePositionManager.h"
#include "platform/DiagnosticLog.h"
#include "platform/NotificationCenter.h"

#include <QUndoStack>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// Writes the pivots the views hold live into `document`; whether any changed.
bool foldPivots(QMRFFile& document, const SitePositionManager& positions)
{
    const QHash<QString, SitePositionManager::Pivot>& pivots = positions.sitePivots();
    if (pivots.isEmpty())
        return false;
    // Read through a const view, so that only a panel whose pivot differs is copied.
    const auto& panels = std::as_const(document).zedocument.greetingCard.panels;
    bool changed = false;
    for (qsizetype p = 0; p < panels.size(); ++p) {
        for (qsizetype s = 0; s < panels[p].sites.size(); ++s) {
            const Site& site = panels[p].sites[s];
            if (!site.siteUUID)
                continue;
            const auto pivot = pivots.constFind(*site.siteUUID);
            if (pivot == pivots.cend() || *pivot == site.placement.pivot)
                continue;
            document.zedocument.greetingCard.panels[p].sites[s].placement.pivot = *pivot;
            changed = true;
        }
    }
    return changed;
}

} // namespace

std::optional<QMRFFileHandler::SaveError> QMRFFileHandler::save(const EditorWrapper* wrapper)
{
    return saveNow(std::nullopt, wrapper);
}

std::optional<QMRFFileHandler::SaveError> QMRFFileHandler::saveAs(const QString& path, const EditorWrapper* wrapper)
{
    return saveNow(path, wrapper);
}

void QMRFFileHandler::saveInBackground(const EditorWrapper* wrapper, SaveDone done)
{
    queueSave(std::nullopt, wrapper, std::move(done));
}

void QMRFFileHandler::saveAsInBackground(const QString& path, const EditorWrapper* wrapper, SaveDone done)
{
    queueSave(path, wrapper, std::move(done));
}

std::optional<QMRFFileHandler::SaveError> QMRFFileHandler::saveNow(const std::optional<QString>& saveAsPath,
                                                                   const EditorWrapper* wrapper)
{
    // A move still worked out is part of what the user saves.
    finishEditsUnderWay();
    // Saves asked for before this one are written first, in order.
    std::optional<SaveError> result;
    m_saver.writeNow(saveRequest(saveAsPath, wrapper ? &wrapper->positionManager() : nullptr,
                                 [&result](std::optional<SaveError> error) { result = std::move(error); }));
    return result;
}

void QMRFFileHandler::queueSave(const std::optional<QString>& saveAsPath, const EditorWrapper* wrapper,
                                SaveDone done)
{
    finishEditsUnderWay();
    backgroundWorkStarted();
    // The caller hears after the handler has taken the result, from the
    // event loop; not at all once the handler is being destroyed.
    auto report = [this, done = std::move(done)](std::optional<SaveError> error) {
        if (m_closing)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, done, error] {
                const SaveDone callback = done;
                backgroundWorkDone();
                if (callback)
                    callback(error);
            },
            Qt::QueuedConnection);
    };
    // The wrapper need not outlive the call: only its position manager,
    // shared by all windows, is kept.
    m_saver.enqueue(saveRequest(saveAsPath, wrapper ? &wrapper->positionManager() : nullptr, std::move(report)));
}

DocumentSaver::Request QMRFFileHandler::saveRequest(const std::optional<QString>& saveAsPath,
                                                    SitePositionManager* positions,
                                                    std::function<void(std::optional<SaveError>)> report)
{
    auto start = std::make_shared<SaveStart>();
    return {
        [this, saveAsPath, positions, start, report]() -> std::optional<DocumentSaver::Job> {
            auto started = startSave(saveAsPath, positions);
            if (auto* error = std::get_if<SaveError>(&started)) {
                report(*error);
                return std::nullopt;
            }
            *start = std::move(std::get<SaveStart>(started));
            return std::move(start->job);
        },
        [this, start, report](DocumentSaver::Outcome outcome) { report(finishSave(*start, std::move(outcome))); },
    };
}

std::variant<QMRFFileHandler::SaveStart, QMRFFileHandler::SaveError>
QMRFFileHandler::startSave(const std::optional<QString>& saveAsPath, SitePositionManager* positions)
{
    const QString path = saveAsPath ? *saveAsPath : m_currentFilePath.value_or(QString());
    if (path.isEmpty())
        return SaveError{SaveError::Code::noFile, {}};
    if (!m_qmrfFile)
        return SaveError{SaveError::Code::noDocument, {}};

    SaveStart start;
    start.path = path;
    start.convert = saveAsPath.has_value();
    start.positions = positions;
    QMRFFile snapshot = *m_qmrfFile;
    // The pivots the views hold live go into the document first; while the
    // handler is destroyed, only into the copy that is written.
    if (positions && foldPivots(snapshot, *positions) && !m_closing)
        setQmrfFile(snapshot);
    if (m_saveAmendment && !m_closing)
        start.job.amendment = m_saveAmendment();
    start.session = m_documentSession;
    start.generation = m_documentGeneration;
    // The pages are drawn from the document as it is now; while the handler
    // is destroyed its renderer may be gone, and the stored thumbnails stay.
    if (!m_closing) {
        const int pages = int(snapshot.zedocument.greetingCard.panels.size());
        start.job.pages.reserve(pages);
        for (int i = 0; i < pages; ++i)
            start.job.pages.append(pageDrawing(i));
    }
    start.job.path = path;
    start.job.convert = start.convert;
    start.job.document = std::move(snapshot);
    return start;
}

std::optional<QMRFFileHandler::SaveError> QMRFFileHandler::finishSave(const SaveStart& start,
                                                                      DocumentSaver::Outcome outcome)
{
    if (outcome.error) {
        DiagnosticLog::line(QStringLiteral("Save file error: ") + *outcome.error);
        return SaveError{SaveError::Code::notWritten, *outcome.error};
    }
    m_context.noteRecentDocument(start.path);
    // The file is written; the handler changes only for the document the
    // copy came from, and not while it is destroyed.
    if (m_closing || !m_qmrfFile || start.session != m_documentSession)
        return std::nullopt;
    const bool unchanged = start.generation == m_documentGeneration;

    if (start.convert) {
        // Save As converts a copy; the handler takes it only now it is written.
        if (unchanged) {
            const DocumentUnits::Conversion conversion = outcome.conversion;
            // The arrangement written lives on as the stacking order and the
            // groups themselves, as in a document opened.
            outcome.converted.zedocument.arrangement.reset();
            setQmrfFile(std::move(outcome.converted));
            setCurrentFilePath(start.path);
            adoptConversion(conversion, start.positions);
        } else {
            // Edited while the copy was written: the edits stay, converted
            // as the copy was, since the handler now saves to the new file.
            QMRFFile document = *m_qmrfFile;
            if (start.positions)
                foldPivots(document, *start.positions);
            const DocumentUnits::Conversion conversion = DocumentUnits::convertToCurrentFormat(document);
            setQmrfFile(std::move(document));
            setCurrentFilePath(start.path);
            adoptConversion(conversion, start.positions);
        }
    }

    if (unchanged) {
        markSaved();
    } else {
        // The file holds the document as it was when the save started, a
        // state no undo position is known to match now: the document stays
        // edited, and no step is taken for the saved one.
        for (const QPointer<QUndoStack>& stack : std::as_const(m_followedStacks)) {
            if (stack)
                stack->resetClean();
        }
        setDocumentEdited(true);
    }
    return std::nullopt;
}

void QMRFFileHandler::adoptConversion(const DocumentUnits::Conversion& conversion, SitePositionManager* positions)
{
    if (conversion.scaled && conversion.factor != 1.0) {
        // The live pivots and the steps on the undo stacks hold values in
        // the old units; the document now holds the pivots, converted.
        if (positions) {
            QHash<QString, SitePositionManager::Pivot> pivots = positions->sitePivots();
            bool removed = false;
            for (const auto& panel : m_qmrfFile->zedocument.greetingCard.panels) {
                for (const Site& site : panel.sites) {
                    if (site.siteUUID)
                        removed |= pivots.remove(*site.siteUUID) > 0;
                }
            }
            if (removed)
                positions->setSitePivots(std::move(pivots));
        }
        for (const QPointer<QUndoStack>& stack : std::as_const(m_followedStacks)) {
            if (stack)
                stack->clear();
        }
    }
    if (conversion.scaled)
        m_context.notificationCenter().post(NotificationNames::sitePlacementDidChange);
    if (conversion.zoomAdjustment)
        post(NotificationNames::preserveCanvasSizeAfterSave,
             {{QStringLiteral("zoomAdjustment"), *conversion.zoomAdjustment},
              {QStringLiteral("objectScaleAdjustment"), 1.0}});
}
