#pragma once

#include <QImage>

#include <functional>

// One panel of a document drawn off-screen at a resolution in dots per inch,
// or a null image when it cannot be drawn. The image's dots-per-metre say its
// resolution, so its physical size is known. Called on worker threads, several
// at a time: a source draws from its own copy of the document.
using PageSource = std::function<QImage(int panelIndex, double dotsPerInch)>;
