/*
 * Shows the picker's camera source as one of three faces, chosen from the service's state: no
 * permission, a failure, or the live picture above the strip of stored photos. The service is made
 * late, by ensureService(), and its signals then drive the face and the capture button. A captured
 * image goes from the service to saveCapturedPhoto(), is written on a worker and then recorded in
 * the photo manager, whose photosChanged rebuilds the strip. The selection is held by the picker
 * view; updateSelection() copies it to the strip items.
 */
#include "browsers/picker/CameraSourceView.h"

#include "browsers/BrowserSymbols.h"
#include "browsers/SpinnerView.h"
#include "browsers/camera/CameraPreviewView.h"
#include "browsers/camera/CameraService.h"
#include "browsers/camera/CapturedStripeItemView.h"
#include "library/FutureSupport.h"
#include "platform/DiagnosticLog.h"
#include "platform/SharedWorkers.h"

#include <QEvent>
#include <QHash>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

using Segment = GraphicsPickerView::PickerSegment;

QLabel* symbolLabel(const QString& symbol, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const qreal ratio = parent->devicePixelRatioF();
    label->setPixmap(BrowserSymbols::pixmap(symbol, QSize(40, 40) * ratio, color, ratio));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* textLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    return label;
}

// Writes a capture's bytes unchanged; the reason when that failed.
std::optional<QString> writeCapture(const QString& path, const QByteArray& data)
{
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed or short
    // write leaves no half-written photo at the path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(data) != data.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace

// Builds all three faces and connects the picker, but makes no service, so that creating the view
// does not yet touch the camera. m_delay and m_photos are read from m_env because the parameter
// has been moved from by then.
CameraSourceView::CameraSourceView(GraphicsPickerView& view, Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
    , m_env(std::move(environment))
    , m_delay(m_env.singleClickDelay.value_or(defaultSingleClickDelay))
    , m_photos(m_env.storageDirectory ? std::make_unique<PersistentPhotoManager>(*m_env.storageDirectory)
                                      : std::make_unique<PersistentPhotoManager>())
{
    m_faces = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_faces);

    // No access to the camera.
    m_permissionFace = new QWidget;
    {
        auto* stack = new QVBoxLayout(m_permissionFace);
        stack->addStretch(1);
        stack->addWidget(symbolLabel(QStringLiteral("video"), QColor(110, 110, 115), m_permissionFace));
        stack->addSpacing(8);
        stack->addWidget(textLabel(QStringLiteral("Camera access is required."), m_permissionFace));
        QLabel* hint = textLabel(
            QStringLiteral("Please grant permission in System Settings > Privacy & Security > Camera."),
            m_permissionFace);
        hint->setStyleSheet(QStringLiteral("color: gray; font-size: 10pt;"));
        stack->addWidget(hint);
        stack->addStretch(1);
    }
    m_faces->addWidget(m_permissionFace);

    // The camera's failure.
    m_errorFace = new QWidget;
    {
        auto* stack = new QVBoxLayout(m_errorFace);
        stack->setContentsMargins(16, 16, 16, 16);
        stack->addStretch(1);
        stack->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), Qt::red, m_errorFace));
        m_errorText = textLabel(QString(), m_errorFace);
        stack->addWidget(m_errorText);
        stack->addStretch(1);
    }
    m_faces->addWidget(m_errorFace);

    // The live picture over the strip.
    m_captureFace = new QWidget;
    {
        auto* stack = new QVBoxLayout(m_captureFace);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        m_previewArea = new QWidget(m_captureFace);
        // The layout also resizes this area when the strip changes height or is hidden, with this
        // view's own size unchanged; the filter catches those cases for layoutPreview().
        m_previewArea->installEventFilter(this);
        m_preview = new CameraPreviewView(nullptr, m_previewArea);
        // The button and the spinner are children of the preview area without a layout, so they
        // can lie over the picture; layoutPreview() places them.
        m_capture = new QPushButton(QStringLiteral("Make Photo"), m_previewArea);
        m_capture->setIcon(QIcon(BrowserSymbols::pixmap(QStringLiteral("video"), QSize(32, 32), Qt::white, 2.0)));
        m_capture->setAccessibleName(QStringLiteral("Capture photo from camera"));
        m_capture->setToolTip(QStringLiteral("Take a picture using the connected camera"));
        m_capture->setStyleSheet(QStringLiteral(
            "QPushButton { background: palette(highlight); color: palette(highlighted-text); border-radius: 6px;"
            " padding: 5px 14px; } QPushButton:disabled { background: gray; }"));
        m_spinner = new SpinnerView(1.5, m_previewArea);
        m_spinner->hide();
        stack->addWidget(m_previewArea, 1);

        m_strip = new QScrollArea(m_captureFace);
        m_strip->setAccessibleName(QStringLiteral("Captured photos"));
        m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_strip->setWidgetResizable(true);
        m_strip->setFrameShape(QFrame::NoFrame);
        m_stripRow = new QWidget;
        m_stripRow->setAutoFillBackground(true);
        m_stripRow->setBackgroundRole(QPalette::Window);
        m_stripLayout = new QHBoxLayout(m_stripRow);
        m_stripLayout->setContentsMargins(16, 8, 16, 8);
        m_stripLayout->setSpacing(10);
        // The row was made without a parent; the scroll area takes ownership of it here.
        m_strip->setWidget(m_stripRow);
        stack->addWidget(m_strip);
    }
    m_faces->addWidget(m_captureFace);

    connect(m_capture, &QPushButton::clicked, this, [this] {
        ensureService();
        m_service->capturePhoto();
    });
    connect(m_photos.get(), &PersistentPhotoManager::photosChanged, this, &CameraSourceView::rebuildStrip);
    connect(&m_view, &GraphicsPickerView::sourceChanged, this, &CameraSourceView::sourceChanged);
    connect(&m_view, &GraphicsPickerView::cameraSessionRequested, this, [this](bool running) {
        ensureService();
        if (running)
            m_service->startSession();
        else
            m_service->stopSession();
    });
    // The items' side and the strip's height both follow the preview scale, so a change of scale
    // goes through the full rebuild.
    connect(&m_view, &GraphicsPickerView::previewScaleChanged, this, [this] { rebuildStrip(); });
    // The picker's Show event is seen through this filter and is what normally creates the
    // service.
    m_view.installEventFilter(this);

    rebuildStrip();
    // With no service yet, face() answers capture, so the view starts on the live picture and not
    // on a failure.
    updateFace();
}

CameraSourceView::~CameraSourceView()
{
    cancelPendingClick();
    m_view.removeEventFilter(this);
}

// Can be called any number of times: the first call makes the service, later ones return at once.
// Each path that uses the service without testing it first, such as a capture click or a session
// request, has to come through here.
void CameraSourceView::ensureService()
{
    if (m_service)
        return;
    // Passing no backend makes the service use its default one.
    m_service = std::make_unique<CameraService>(m_env.makeBackend ? m_env.makeBackend() : nullptr);
    m_preview->setSession(m_service->session());
    connect(m_service.get(), &CameraService::errorChanged, this, &CameraSourceView::updateFace);
    connect(m_service.get(), &CameraService::hasPermissionChanged, this, &CameraSourceView::updateFace);
    connect(m_service.get(), &CameraService::isCapturingChanged, this, &CameraSourceView::updateCapturing);
    connect(m_service.get(), &CameraService::capturedImageDataChanged, this, [this] {
        // Photos finished while another source is shown are not kept.
        if (m_view.selectedSegment() == Segment::camera)
            saveCapturedPhoto();
    });
    // The service sets itself up while it is being made, before the connections above exist, so
    // its first state has to be read by hand.
    updateFace();
    updateCapturing();
}

bool CameraSourceView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_view && event->type() == QEvent::Show)
        ensureService();
    else if (watched == m_previewArea && event->type() == QEvent::Resize)
        layoutPreview();
    // The events are only observed; the base class decides, so the picker and the preview area
    // still handle them.
    return QWidget::eventFilter(watched, event);
}

void CameraSourceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPreview();
}

void CameraSourceView::layoutPreview()
{
    // The picture is the full width and 4:3 from the top; what the strip
    // leaves below it stays empty, what it takes is cut off.
    const int width = m_previewArea->width();
    // At width 400 the picture is 300 high. If the area has only 250, the visible bottom is 250
    // and a button 30 high goes to y = 250 - 30 - 12 = 208, still in view.
    const int pictureHeight = int(std::lround(width * 0.75));
    m_preview->setGeometry(0, 0, width, pictureHeight);
    const int visibleBottom = std::min(pictureHeight, m_previewArea->height());
    const QSize button = m_capture->sizeHint();
    constexpr int padding = 12;
    m_capture->setGeometry((width - button.width()) / 2, visibleBottom - button.height() - padding, button.width(),
                           button.height());
    const QSize spinner = m_spinner->sizeHint();
    // Moves the spinner's rectangle from its own centre to the button's, so the two share a centre
    // whatever their sizes.
    m_spinner->setGeometry(QRect(QPoint(0, 0), spinner).translated(m_capture->geometry().center() -
                                                                    QRect(QPoint(0, 0), spinner).center()));
    m_spinner->raise();
}

// Missing permission is tested before the error, so it wins when both are present.
CameraSourceView::Face CameraSourceView::face() const
{
    if (m_service && !m_service->hasPermission())
        return Face::permission;
    if (m_service && m_service->error())
        return Face::error;
    return Face::capture;
}

void CameraSourceView::updateFace()
{
    switch (face()) {
    case Face::permission:
        m_faces->setCurrentWidget(m_permissionFace);
        break;
    case Face::error: {
        // face() returns error only when the service exists and holds an error, so both can be
        // used here without a test.
        const QString text = m_service->error()->errorDescription();
        m_errorText->setText(text);
        m_errorText->setAccessibleName(text);
        m_faces->setCurrentWidget(m_errorFace);
        break;
    }
    case Face::capture:
        m_faces->setCurrentWidget(m_captureFace);
        break;
    }
}

void CameraSourceView::updateCapturing()
{
    // Works without a service too: the button is then enabled, and its click creates one.
    const bool capturing = m_service && m_service->isCapturing();
    m_capture->setEnabled(!capturing);
    m_spinner->setVisible(capturing);
}

// Runs on a switch to the camera as well, so image data left over from before is dropped in both
// directions.
void CameraSourceView::sourceChanged(Segment source)
{
    // A photo delivered after the user left the camera is not stored.
    if (m_service)
        m_service->setCapturedImageData(std::nullopt);
    if (source != Segment::camera) {
        // A waiting click has to go before the selection is cleared, or its timer would select the
        // photo again after the user has left.
        cancelPendingClick();
        m_view.setSelectedCapturedPhotoID(std::nullopt);
        updateSelection();
    }
}

void CameraSourceView::saveCapturedPhoto()
{
    // A copy, since the service's value is cleared below. If that clearing raises the change
    // signal again, the nested call finds no data and returns.
    const std::optional<QByteArray> data = m_service->capturedImageData();
    if (!data)
        return;
    m_service->setCapturedImageData(std::nullopt);
    // A fresh id for each photo gives each its own path, so captures taken in quick succession do
    // not overwrite one another.
    const QUuid id = QUuid::createUuid();
    const QString path = m_photos->filePathFor(id);
    ++m_pendingWrites;
    // A photo is megabytes: written on a worker, recorded here when it is on disk.
    QThreadPool* pool = m_env.pool ? m_env.pool : &SharedWorkers::pool();
    // Back through a watcher of this view: the worker never touches the view,
    // which may be gone by the time the photo is on disk.
    using Written = QFuture<std::optional<QString>>;
    whenFinished(QtConcurrent::run(pool, writeCapture, path, *data), this, [this, id, path](const Written& done) {
        // Counted down before the outcome is looked at, so that a failed write does not stay
        // counted as pending.
        --m_pendingWrites;
        // Cancellation is tested first because a cancelled future may hold no result to read.
        const std::optional<QString> failure =
            done.isCanceled() ? std::optional(QStringLiteral("the write did not run")) : done.result();
        if (failure) {
            DiagnosticLog::warning(QStringLiteral("Camera: could not store the photo %1: %2").arg(path, *failure));
            emit captureSaved(false);
            return;
        }
        // Recorded only once the file is complete, because a new strip item starts reading it as
        // soon as it is made. A failed write leaves no entry.
        m_photos->appendPhoto({id, path, QDateTime::currentDateTime()});
        emit captureSaved(true);
    });
}

// The layout is the only list of items. Its trailing stretch has no widget, so the cast yields
// null and skips it.
QList<CapturedStripeItemView*> CameraSourceView::stripItems() const
{
    QList<CapturedStripeItemView*> items;
    for (int i = 0; i < m_stripLayout->count(); ++i)
        if (auto* item = qobject_cast<CapturedStripeItemView*>(m_stripLayout->itemAt(i)->widget()))
            items << item;
    return items;
}

void CameraSourceView::rebuildStrip()
{
    // Items of photos still listed are kept (their pictures already read),
    // unless the size changed; the rest go, and new photos get new items.
    const double scale = m_view.previewScale();
    const qreal side = scale * itemSide;
    // Keyed by the id stored on each item as a property, which ties a widget to its photo across
    // rebuilds.
    QHash<QUuid, CapturedStripeItemView*> kept;
    for (CapturedStripeItemView* item : stripItems())
        kept.insert(item->property("photoId").toUuid(), item);
    // Deleting a layout entry does not delete its widget: the items remain children of the row and
    // are added again below.
    while (QLayoutItem* entry = m_stripLayout->takeAt(0))
        delete entry;
    const QList<PersistentPhotoManager::Photo>& photos = m_photos->photos();
    const std::optional<QUuid>& selected = m_view.selectedCapturedPhotoID();
    for (const PersistentPhotoManager::Photo& photo : photos) {
        // take() removes the item from the hash, or gives null for a new photo. What is left in
        // the hash after the loop belongs to photos no longer listed.
        CapturedStripeItemView* item = kept.take(photo.id);
        // An item fixes its size and decodes for that size when it is made, so another scale needs
        // a new item.
        if (item && item->itemSize() != side) {
            delete item;
            item = nullptr;
        }
        if (!item) {
            item = new CapturedStripeItemView(
                photo.fileURL, false, side, [this, photo] { selectCapturedPhoto(photo); },
                [this, path = photo.fileURL] {
                    // The first click of the double click is still waiting for its delay; without
                    // this the photo would be highlighted after being inserted.
                    cancelPendingClick();
                    insertCapturedPhoto(path);
                },
                [this, photo] {
                    // The item goes with the strip's update: leave its handler first.
                    QMetaObject::invokeMethod(this, [this, photo] { deleteCapturedPhoto(photo); },
                                              Qt::QueuedConnection);
                },
                m_stripRow);
            item->setProperty("photoId", photo.id);
        }
        // Without a selection the optional is empty and equals no id, so every item is switched
        // off.
        item->setSelected(selected == photo.id);
        m_stripLayout->addWidget(item, 0, Qt::AlignVCenter);
    }
    // Items are deleted at once here, which is why the delete button's handler is queued and not
    // run from the button's signal.
    for (CapturedStripeItemView* gone : std::as_const(kept))
        delete gone;
    m_stripLayout->addStretch(1);
    // The item carries its delete button below the square: the strip grows
    // to hold it rather than cutting it off.
    const QList<CapturedStripeItemView*> items = stripItems();
    // Items share one size, so the first speaks for all. An item of side 60 is 92 high, and with
    // the margins of 8 above and below it needs 108; a smaller scaled strip height gives way to
    // that.
    const int itemHeight = items.isEmpty() ? 0 : items.first()->sizeHint().height();
    const int margins = m_stripLayout->contentsMargins().top() + m_stripLayout->contentsMargins().bottom();
    // The horizontal scroll bar is always shown and takes its height from the strip, so it is
    // added on top.
    m_strip->setFixedHeight(std::max(int(std::lround(scale * stripHeight)), itemHeight + margins)
                            + m_strip->horizontalScrollBar()->sizeHint().height());
    // Hiding the empty strip gives its room to the preview area.
    m_strip->setVisible(!photos.isEmpty());
}

// Updates the highlights in place, without the cost of a rebuild; items whose state does not
// change are not repainted.
void CameraSourceView::updateSelection()
{
    const std::optional<QUuid>& selected = m_view.selectedCapturedPhotoID();
    for (CapturedStripeItemView* item : stripItems())
        item->setSelected(selected && item->property("photoId").toUuid() == *selected);
}

// The single-shot timer cannot be stopped, so its callback shares a flag with this view. Setting
// the flag makes the callback do nothing; the reset drops only this view's share, and the
// callback's own share keeps the flag alive.
void CameraSourceView::cancelPendingClick()
{
    if (m_pending)
        m_pending->cancelled = true;
    m_pending.reset();
}

void CameraSourceView::selectCapturedPhoto(const PersistentPhotoManager::Photo& photo)
{
    // The path follows the click at once, the highlight after the delay, so
    // a double click can still take the click back.
    m_view.setSelectedCapturedPhotoPath(photo.fileURL);
    // Only the last click counts: after clicking photo A and then B within the delay, A's timer
    // finds itself cancelled and B alone is selected.
    cancelPendingClick();
    auto pending = std::make_shared<PendingClick>();
    m_pending = pending;
    // The timer is bound to this view, so nothing runs if the view is gone first. The id is copied
    // because the photo's entry may have changed by then.
    QTimer::singleShot(m_delay, this, [this, pending, id = photo.id] {
        if (pending->cancelled)
            return;
        m_pending.reset();
        m_view.setSelectedCapturedPhotoID(id);
        updateSelection();
    });
}

void CameraSourceView::insertCapturedPhoto(const QString& path)
{
    m_view.insertCapturedPhoto(path);
}

// Called from a queued lambda that holds its own copy of the photo, so the reference stays valid
// even when the strip item that asked for the deletion is destroyed on the way.
void CameraSourceView::deleteCapturedPhoto(const PersistentPhotoManager::Photo& photo)
{
    if (!m_photos->deletePhoto(photo))
        DiagnosticLog::warning(QStringLiteral("Camera: could not delete the photo %1").arg(photo.fileURL));
    // The picker view holds the selection, so it has to be cleared here or it would go on naming
    // the photo just removed.
    if (m_view.selectedCapturedPhotoID() == photo.id) {
        m_view.setSelectedCapturedPhotoID(std::nullopt);
        updateSelection();
    }
}

#include "moc_CameraSourceView.cpp"
