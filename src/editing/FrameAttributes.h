#pragma once

#include <QImage>
#include <QSizeF>
#include <QUrl>

// What the view of a frame site holds of its photo: the picture placed in it
// and where it came from, and how it is moved, zoomed and turned inside the
// frame. Replacing the picture reads only the first two, a transform only
// the last three.
struct FrameAttributes {
    QImage placedImage;   // null: no picture
    QUrl imageURL;        // empty: not from a file
    QSizeF offset;        // points on the canvas the frame is shown on
    double scale = 1.0;
    double rotation = 0.0; // radians
};
