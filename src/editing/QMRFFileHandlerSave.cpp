// Saving the open document: Save, and Save As with its conversion to the
// current units.
#include "editing/QMRFFileHandler.h"

#include "editing/DocumentFile.h"
#include "editing/DocumentUnits.h"
#include "editing/EditingContext.h"
#include "editing/EditorWrapper.h"
#include "editing/ImageResizing.h"
#include "editing/NotificationNames.h"
#include "editing/SitePositionManager.h"
#include "platform/DiagnosticLog.h"
#include "platform/NotificationCenter.h"

#include <QUndoStack>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

} // namespace

QString QMRFFileHandler::SaveError::message() const
{
    switch (code) {
    case Code::noFile:
        return QStringLiteral("The document has no file to be saved to");
    case Code::noDocument:
        return QStringLiteral("No document is open");
    case Code::notWritten:
        return QStringLiteral("Save file error: ") + detail;
    }
    return detail;
}

std::optional<QMRFFileHandler::SaveError> QMRFFileHandler::save(const EditorWrapper* wrapper)
{
    if (!m_currentFilePath || m_currentFilePath->isEmpty())
        return SaveError{SaveError::Code::noFile, {}};
    return saveDocument(*m_currentFilePath, false, wrapper);
}

std::optional<QMRFFileHandler::SaveError> QMRFFileHandler::saveAs(const QString& path, const EditorWrapper* wrapper)
{
    if (path.isEmpty())
        return SaveError{SaveError::Code::noFile, {}};
    return saveDocument(path, true, wrapper);
}

void QMRFFileHandler::renderThumbnailsInto(QMRFFile& document)
{
    // One thumbnail per page; entry i belongs to page i and keeps what it
    // held when its page cannot be drawn.
    const int pages = int(document.zedocument.greetingCard.panels.size());
    auto& thumbnails = document.zedocument.resource.thumbnails;
    if (thumbnails.size() != pages) {
        QList<QMRFFile::Resource::Thumbnail> list;
        list.reserve(pages);
        for (int i = 0; i < pages; ++i) {
            QMRFFile::Resource::Thumbnail thumbnail;
            thumbnail.id = i;
            thumbnail.image.id = i;
            if (i < thumbnails.size())
                thumbnail.image.text = thumbnails[i].image.text;
            list.append(thumbnail);
        }
        thumbnails = std::move(list);
    }
    for (int i = 0; i < pages; ++i) {
        const QImage page = drawPageNow(i);
        if (page.isNull())
            continue;
        const QByteArray png = storedThumbnailPng(page);
        if (!png.isEmpty())
            thumbnails[i].image.text = Base64Text::fromBytes(png);
    }
}

std::optional<QMRFFileHandler::SaveError> QMRFFileHandler::saveDocument(const QString& path, bool convert,
                                                                        const EditorWrapper* wrapper)
{
    if (!m_qmrfFile)
        return SaveError{SaveError::Code::noDocument, {}};

    // The pivots the views hold live go into the document first.
    if (wrapper) {
        const QHash<QString, SitePositionManager::Pivot>& pivots = wrapper->positionManager().sitePivots();
        QMRFFile document = *m_qmrfFile;
        bool changed = false;
        for (auto& panel : document.zedocument.greetingCard.panels) {
            for (Site& site : panel.sites) {
                if (!site.siteUUID)
                    continue;
                const auto pivot = pivots.constFind(*site.siteUUID);
                if (pivot != pivots.cend() && *pivot != site.placement.pivot) {
                    site.placement.pivot = *pivot;
                    changed = true;
                }
            }
        }
        if (changed)
            setQmrfFile(std::move(document));
    }

    // Save As converts a copy; the handler takes it only once it is written.
    QMRFFile converted = *m_qmrfFile;
    DocumentUnits::Conversion conversion;
    if (convert)
        conversion = DocumentUnits::convertToCurrentFormat(converted);
    QMRFFile written = converted;
    renderThumbnailsInto(written);

    if (const std::optional<QString> error = DocumentFile::write(written, path)) {
        DiagnosticLog::line(QStringLiteral("Save file error: ") + *error);
        return SaveError{SaveError::Code::notWritten, *error};
    }

    if (convert) {
        setQmrfFile(std::move(converted));
        setCurrentFilePath(path);
        if (conversion.scaled && conversion.factor != 1.0) {
            // The live pivots and the steps on the undo stacks hold values in
            // the old units; the document now holds the pivots, converted.
            if (wrapper) {
                QHash<QString, SitePositionManager::Pivot> pivots = wrapper->positionManager().sitePivots();
                bool removed = false;
                for (const auto& panel : m_qmrfFile->zedocument.greetingCard.panels) {
                    for (const Site& site : panel.sites) {
                        if (site.siteUUID)
                            removed |= pivots.remove(*site.siteUUID) > 0;
                    }
                }
                if (removed)
                    wrapper->positionManager().setSitePivots(std::move(pivots));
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
    m_context.noteRecentDocument(path);
    markSaved();
    return std::nullopt;
}
