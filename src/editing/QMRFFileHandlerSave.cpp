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
    auto started = startSave(std::nullopt, wrapper);
    if (auto* error = std::get_if<SaveError>(&started))
        return *error;
    auto& start = std::get<SaveStart>(started);
    return finishSave(start, DocumentSaver::write(std::move(start.job)));
}

std::optional<QMRFFileHandler::SaveError> QMRFFileHandler::saveAs(const QString& path, const EditorWrapper* wrapper)
{
    auto started = startSave(path, wrapper);
    if (auto* error = std::get_if<SaveError>(&started))
        return *error;
    auto& start = std::get<SaveStart>(started);
    return finishSave(start, DocumentSaver::write(std::move(start.job)));
}

std::variant<QMRFFileHandler::SaveStart, QMRFFileHandler::SaveError>
QMRFFileHandler::startSave(const std::optional<QString>& saveAsPath, const EditorWrapper* wrapper)
{
    const QString path = saveAsPath ? *saveAsPath : m_currentFilePath.value_or(QString());
    if (path.isEmpty())
        return SaveError{SaveError::Code::noFile, {}};
    if (!m_qmrfFile)
        return SaveError{SaveError::Code::noDocument, {}};

    SaveStart start;
    start.positions = wrapper ? &wrapper->positionManager() : nullptr;
    // The pivots the views hold live go into the document first.
    if (start.positions) {
        QMRFFile document = *m_qmrfFile;
        if (foldPivots(document, *start.positions))
            setQmrfFile(std::move(document));
    }
    start.path = path;
    start.convert = saveAsPath.has_value();
    start.job.path = path;
    start.job.document = *m_qmrfFile;
    start.job.convert = start.convert;
    const int pages = int(m_qmrfFile->zedocument.greetingCard.panels.size());
    start.job.pages.reserve(pages);
    for (int i = 0; i < pages; ++i)
        start.job.pages.append(pageDrawing(i));
    return start;
}

std::optional<QMRFFileHandler::SaveError> QMRFFileHandler::finishSave(const SaveStart& start,
                                                                      DocumentSaver::Outcome outcome)
{
    if (outcome.error) {
        DiagnosticLog::line(QStringLiteral("Save file error: ") + *outcome.error);
        return SaveError{SaveError::Code::notWritten, *outcome.error};
    }

    if (start.convert) {
        // Save As converts a copy; the handler takes it only now it is written.
        const DocumentUnits::Conversion& conversion = outcome.conversion;
        setQmrfFile(std::move(outcome.converted));
        setCurrentFilePath(start.path);
        if (conversion.scaled && conversion.factor != 1.0) {
            // The live pivots and the steps on the undo stacks hold values in
            // the old units; the document now holds the pivots, converted.
            if (start.positions) {
                QHash<QString, SitePositionManager::Pivot> pivots = start.positions->sitePivots();
                bool removed = false;
                for (const auto& panel : m_qmrfFile->zedocument.greetingCard.panels) {
                    for (const Site& site : panel.sites) {
                        if (site.siteUUID)
                            removed |= pivots.remove(*site.siteUUID) > 0;
                    }
                }
                if (removed)
                    start.positions->setSitePivots(std::move(pivots));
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
    m_context.noteRecentDocument(start.path);
    markSaved();
    return std::nullopt;
}
