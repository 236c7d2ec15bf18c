#pragma once

#include "browsers/GraphicsPickerView.h"
#include "browsers/picker/CameraSourceView.h"
#include "browsers/picker/PickerFolderSourceView.h"

// The graphics picker's Camera, Photos and Computer pages, made for the view
// that shows them and tied to it: their highlights are the view's selection
// fields (so Insert follows them), their insertions go through the view (the
// request, then the panel closes), the Photos and Computer folders are
// listed again whenever their source is chosen, and every page follows the
// preview size.
namespace GraphicsPickerSources {

struct Options {
    CameraSourceView::Environment camera;
    // Their `center` and `onClose` are the view's; the rest is kept.
    PickerFolderSourceView::Environment photos;
    PickerFolderSourceView::Environment computer;
};

GraphicsPickerView::SourcePageFactory pageFactory(Options options = {});

} // namespace GraphicsPickerSources
