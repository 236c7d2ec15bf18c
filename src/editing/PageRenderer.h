#pragma once

#include <QImage>

#include <functional>

class QMRFFileHandler;

// Draws one panel of a controller's open document off-screen at a resolution
// in dots per inch; a null image when it cannot. The canvas registers the real
// one with the editing services; the document controller only calls it, on
// the main thread, for page thumbnails.
using PageRenderer = std::function<QImage(const QMRFFileHandler& handler, int panelIndex, double dotsPerInch)>;
