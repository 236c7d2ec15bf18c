#include "editing/DocumentSaver.h"

#include "editing/DocumentFile.h"
#include "editing/StoredThumbnail.h"

namespace {

// One thumbnail per page of `document`; entry i belongs to page i and keeps
// what it held when its page cannot be drawn.
void drawThumbnailsInto(QMRFFile& document, const QList<PageDrawing>& pages)
{
    const int count = int(document.zedocument.greetingCard.panels.size());
    auto& thumbnails = document.zedocument.resource.thumbnails;
    if (thumbnails.size() != count) {
        QList<QMRFFile::Resource::Thumbnail> list;
        list.reserve(count);
        for (int i = 0; i < count; ++i) {
            QMRFFile::Resource::Thumbnail thumbnail;
            thumbnail.id = i;
            thumbnail.image.id = i;
            if (i < thumbnails.size())
                thumbnail.image.text = thumbnails[i].image.text;
            list.append(thumbnail);
        }
        thumbnails = std::move(list);
    }
    for (int i = 0; i < count && i < pages.size(); ++i) {
        if (!pages[i])
            continue;
        const QImage page = pages[i]();
        if (page.isNull())
            continue;
        const QByteArray png = StoredThumbnail::png(page);
        if (!png.isEmpty())
            thumbnails[i].image.text = Base64Text::fromBytes(png);
    }
}

} // namespace

QString DocumentSaveError::message() const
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

DocumentSaver::Outcome DocumentSaver::write(Job job)
{
    Outcome outcome;
    if (job.convert) {
        outcome.conversion = DocumentUnits::convertToCurrentFormat(job.document);
        outcome.converted = job.document;
    }
    drawThumbnailsInto(job.document, job.pages);
    outcome.error = DocumentFile::write(job.document, job.path);
    return outcome;
}
