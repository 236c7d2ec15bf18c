// Pictures dropped from outside: onto the page (inserted as a new site through
// the application's insert request) or into a frame (its photo, as Replace
// Image gives it), and the frame's "choose a picture" request. Whatever
// arrives is decoded on a worker first, within size limits. A dropped file
// that does not decode as a picture is reported, as is a file the user chose
// for a frame; dropped bytes that are no picture are left out.
#include "canvas/CanvasScene.h"

#include "canvas/InsertedPicture.h"
#include "canvas/SiteItem.h"
#include "editing/DroppedPicture.h"
#include "editing/EditingContext.h"
#include "editing/EditorWrapper.h"
#include "editing/FramePhoto.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "library/ContentType.h"
#include "platform/NotificationCenter.h"
#include "editing/PictureChoices.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// A burst of choose requests opens one file dialog.
constexpr qint64 frameChoiceGapMs = 1000;
// One frame picture dialog at a time, whichever window asked.
bool choosingFrameImage = false;

using DroppedPicture::decodeBytes;
using DroppedPicture::droppedFile;
using DroppedPicture::droppedImageData;
using DroppedPicture::offersPicture;

} // namespace

void CanvasScene::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    event->setAccepted(offersPicture(event->mimeData()));
}

void CanvasScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    event->setAccepted(offersPicture(event->mimeData()));
}

void CanvasScene::dragLeaveEvent(QGraphicsSceneDragDropEvent* event)
{
    event->accept();
}

void CanvasScene::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    if (!event->mimeData()) {
        event->ignore();
        return;
    }
    // A frame takes the picture as its photo, in place of the one it shows;
    // anywhere else it becomes a new site.
    SiteItem* item = siteItemAt(event->scenePos());
    const bool intoFrame = item && item->site().siteType() == Site::SiteType::frame;
    const bool taken = intoFrame ? dropOnFrame(item, *event->mimeData()) : dropOnCanvas(*event->mimeData(), event->scenePos());
    event->setAccepted(taken);
    if (taken)
        event->acceptProposedAction();
}

void CanvasScene::postInsertGraphic(const QString& path, std::optional<QPointF> pivot)
{
    QVariantMap info{{QStringLiteral("filePath"), path},
                     {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)}};
    if (pivot)
        info.insert(QStringLiteral("pivot"), *pivot);
    m_center.post(QLatin1String(NotificationNames::InsertGraphic), info);
}

bool CanvasScene::dropOnCanvas(const QMimeData& data, std::optional<QPointF> at)
{
    // The picture lands where it was dropped: its centre there, as a pivot
    // in layout units from the page's centre (what a site's placement holds).
    std::optional<QPointF> pivot;
    if (at && m_page && m_page->page.scaleX > 0 && m_page->page.scaleY > 0) {
        const PageGeometry& page = m_page->page;
        pivot = QPointF((at->x() - page.canvasSize.width() / 2) / page.scaleX,
                        (at->y() - page.canvasSize.height() / 2) / page.scaleY);
    }
    QPointer<CanvasScene> self(this);
    auto finish = [self, pivot](const QString& path, const QString& refused = QString(),
                                const QString& reason = QString()) {
        QMetaObject::invokeMethod(self.data(), [self, path, pivot, refused, reason] {
            if (!self)
                return;
            --self->m_pendingDrops;
            if (!path.isEmpty())
                self->postInsertGraphic(path, pivot);
            else if (!refused.isEmpty())
                emit self->frameImageFailed(refused, reason);
        }, Qt::QueuedConnection);
    };
    // A file is inserted from where it is; only the first file counts, and a
    // file wins over image data offered with it.
    if (const auto file = droppedFile(data)) {
        ++m_pendingDrops;
        // A PDF (a basic shape, or one of the user's) is a picture too: its first page.
        m_artworkPool.start([finish, path = *file] {
            if (!QFileInfo(path).isFile())
                return finish({}, path, QStringLiteral("The file does not exist."));
            QString error;
            const bool picture = InsertedPicture::read(path, &error).has_value();
            if (!picture)
                return finish({}, path, error.isEmpty() ? QStringLiteral("It is not an image.") : error);
            finish(path);
        });
        return true;
    }
    if (const auto bytes = droppedImageData(data)) {
        const QString folder = m_dropFolder.isEmpty() ? QDir::tempPath() : m_dropFolder;
        ++m_pendingDrops;
        m_artworkPool.start([finish, folder, bytes = *bytes] {
            if (decodeBytes(bytes).isNull())
                return finish({});
            // The bytes as they came, whatever their format, under a fresh name.
            const QString path = QDir(folder).filePath(
                QStringLiteral("captured-%1.png").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
            QSaveFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                return finish({});
            finish(path);
        });
        return true;
    }
    return false;
}

bool CanvasScene::dropOnFrame(SiteItem* frame, const QMimeData& data)
{
    if (!frame || frame->siteID().isEmpty() || !m_wrapper)
        return false;
    const QString id = frame->siteID();
    // The picture being moved or zoomed is not replaced under the pointer.
    if (m_wrapper->selectionManager().editingFrameSiteID() == id)
        return false;
    if (const auto file = droppedFile(data)) {
        replaceFrameImage(id, *file, true);
        return true;
    }
    if (const auto bytes = droppedImageData(data)) {
        QPointer<CanvasScene> self(this);
        ++m_pendingDrops;
        m_artworkPool.start([self, id, bytes = *bytes] {
            const QImage image = decodeBytes(bytes);
            QMetaObject::invokeMethod(self.data(), [self, id, image] {
                if (!self)
                    return;
                --self->m_pendingDrops;
                self->applyFramePicture(id, image, QUrl());
            }, Qt::QueuedConnection);
        });
        return true;
    }
    return false;
}

void CanvasScene::replaceFrameImage(const QString& siteID, const QString& path, bool reportFailure)
{
    QPointer<CanvasScene> self(this);
    ++m_pendingDrops;
    m_artworkPool.start([self, siteID, path, reportFailure] {
        const bool exists = QFileInfo(path).isFile();
        QImage image;
        QString error = QStringLiteral("The file does not exist.");
        // A PDF's first page, or a photo decoded at no more than a page
        // needs, as they are inserted on the page.
        if (exists) {
            if (const std::optional<ImageFile> picture = InsertedPicture::read(path, &error))
                image = picture->image;
        }
        QMetaObject::invokeMethod(self.data(), [self, siteID, path, image, error, reportFailure] {
            if (!self)
                return;
            --self->m_pendingDrops;
            if (image.isNull()) {
                if (reportFailure)
                    emit self->frameImageFailed(path, error.isEmpty() ? QStringLiteral("It is not an image.") : error);
                return;
            }
            self->applyFramePicture(siteID, image, QUrl::fromLocalFile(path));
        }, Qt::QueuedConnection);
    });
}

void CanvasScene::applyFramePicture(const QString& siteID, const QImage& image, const QUrl& url)
{
    if (image.isNull() || !m_wrapper)
        return;
    // Shown at once; the document gets it once the controller has converted it.
    FrameAttributes attributes;
    attributes.placedImage.emplace();
    attributes.placedImage->image = image;
    if (!url.isEmpty())
        attributes.imageURL = url;
    if (SiteItem* item = siteItem(siteID))
        item->setFrameAttributes(attributes);
    if (QMRFFileHandler* handler = m_wrapper->fileHandler())
        handler->replaceFrameImage(siteID, FramePhoto::Attributes{image, url, {}, 1.0, 0.0}, undoStack());
}

void CanvasScene::chooseFrameImage(const QString& siteID)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (choosingFrameImage || now - m_lastFrameImageChoice <= frameChoiceGapMs)
        return;
    m_lastFrameImageChoice = now;
    choosingFrameImage = true;
    QString path;
    if (m_frameImageChooser) {
        path = m_frameImageChooser();
    } else {
        // Qt's own dialog, the same on every desktop; modal while it is open.
        QFileDialog dialog(nullptr);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setWindowTitle(tr("Choose a Picture for the Frame"));
        // Where the user keeps pictures, or where the last one came from.
        QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
        SettingsStore* settings = handler ? handler->context().settingsStore() : nullptr;
        dialog.setDirectory(PictureChoices::folder(settings));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilter(tr("Images (*.jpg *.jpeg *.png *.gif *.tif *.tiff *.heic *.heif *.bmp *.webp)"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            path = dialog.selectedFiles().constFirst();
            PictureChoices::remember(settings, path);
        }
    }
    choosingFrameImage = false;
    if (!path.isEmpty())
        replaceFrameImage(siteID, path, true);
}

bool CanvasScene::isChoosingFrameImage()
{
    return choosingFrameImage;
}
