/*
 * Makes the page for a picker source and connects the folder pages with the view in both
 * directions. Highlights and insertions go from page to view; source changes, the preview scale
 * and the Insert command go from view to page. The camera page is handed the view itself and so is
 * not tied here.
 */
#include "browsers/picker/GraphicsPickerSources.h"

#include "browsers/picker/ComputerSourceView.h"
#include "browsers/picker/PhotosSourceView.h"

#include <QPointer>

namespace GraphicsPickerSources {
namespace {

using Segment = GraphicsPickerView::PickerSegment;

// Works on a copy, so the options kept by the factory stay unchanged for later calls.
PickerFolderSourceView::Environment forView(PickerFolderSourceView::Environment environment)
{
    // The view posts and closes, so one insertion is one request.
    environment.center = nullptr;
    environment.onClose = {};
    return environment;
}

void tie(PickerFolderSourceView* page, GraphicsPickerView& view, Segment source)
{
    auto select = [&view, source](const std::optional<QString>& path) {
        if (source == Segment::photos)
            view.setSelectedPhotoPath(path);
        else
            view.setSelectedComputerPath(path);
    };
    QObject::connect(page, &PickerFolderSourceView::selectedPathChanged, &view, [select](const QString& path) {
        // The page reports "nothing highlighted" as an empty path, the view as an empty optional.
        select(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    });
    QObject::connect(page, &PickerFolderSourceView::inserted, &view, [&view, select, source](const QString& path) {
        // The view's insertion calls take no path, so the selection has to be set before them.
        select(path);
        if (source == Segment::photos)
            view.insertPhotoFromLibrary();
        else
            view.insertComputerFile();
    });
    // The page settles a click still waiting for its delay before it inserts.
    view.setSourceInsertion(source, [page = QPointer<PickerFolderSourceView>(page)] {
        if (page)
            page->insertSelected();
    });
    // The signal reports whichever source is chosen, so each page reloads for its own only.
    QObject::connect(&view, &GraphicsPickerView::sourceChanged, page, [page, source](Segment shown) {
        if (shown == source)
            page->reload();
    });
    QObject::connect(&view, &GraphicsPickerView::previewScaleChanged, page, &PickerFolderSourceView::setPreviewScale);
    // The connection brings later changes only; the current scale has to be set once by hand.
    page->setPreviewScale(view.previewScale());
}

} // namespace

GraphicsPickerView::SourcePageFactory pageFactory(Options options)
{
    // Pages are made without a parent, so the caller must take ownership of what it gets. Null
    // means there is no page for that source.
    return [options = std::move(options)](Segment source, GraphicsPickerView& view) -> QWidget* {
        switch (source) {
        case Segment::graphics:
            return nullptr;
        case Segment::camera:
            return new CameraSourceView(view, options.camera);
        case Segment::photos: {
            auto* page = new PhotosSourceView(forView(options.photos));
            tie(page, view, source);
            QObject::connect(page, &PhotosSourceView::filesRefused, &view, &GraphicsPickerView::refuseFiles);
            return page;
        }
        case Segment::computer: {
            auto* page = new ComputerSourceView(forView(options.computer));
            tie(page, view, source);
            QObject::connect(page, &ComputerSourceView::filesRefused, &view, &GraphicsPickerView::refuseFiles);
            return page;
        }
        }
        return nullptr;
    };
}

} // namespace GraphicsPickerSources
