#pragma once

#include <QImage>

#include <functional>

class QMRFFileHandler;

// One page of a document, ready to be drawn: it holds its own copy of what it
// draws, so it may run on any thread. A null image when it cannot be drawn.
using PageDrawing = std::function<QImage()>;

// Asked on the main thread for one panel of a controller's open document as it
// is now, at a resolution in dots per inch; the drawing it hands back may run
// anywhere. Null when there is nothing to draw. The window's document object
// registers the real one; the document controller only asks it, for page
// thumbnails.
using PageRenderer = std::function<PageDrawing(const QMRFFileHandler& handler, int panelIndex, double dotsPerInch)>;
