#pragma once

#include "canvas/SitePicture.h"
#include "document/QMRFFile.h"

#include <QSizeF>
#include <QUrl>

#include <optional>

// The photo placed in a frame site and how it is moved, scaled and turned
// inside the frame, as the canvas works with it.
struct FrameAttributes {
    std::optional<SitePicture> placedImage;
    std::optional<QUrl> imageURL;
    QSizeF offset{0, 0};  // canvas units
    double scale = 1.0;
    double rotation = 0.0; // radians

    // From a frame site (type 2560) of `document`: the embedded graphic whose
    // resID is the site's photoUUID, the URL of its photoPath, and its photo
    // placement with the delta multiplied by the page's scales. Any other
    // site, and every missing part, keeps the defaults. A photo of the same
    // bytes as the one of `previous` (the attributes made before for the
    // site) is taken from it rather than read again.
    static FrameAttributes fromSite(const QMRFFile::GreetingCard::Panel::Site* site, const QMRFFile* document,
                                    double scaleX, double scaleY, const FrameAttributes* previous = nullptr);

    bool operator==(const FrameAttributes& other) const;
};
