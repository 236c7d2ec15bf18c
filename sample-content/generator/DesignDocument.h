#pragma once

#include "SampleSpec.h"

#include <QByteArray>
#include <QString>

// The ".qmrf" document of a design, written by the document writer: text
// sites with rich text, shapes of the basic-shape library, clip art embedded
// or taken from the library, photo frames with an embedded photo, and a
// preview image of every page. Empty, with `error` set, when it fails.
QByteArray designDocument(const SampleDesign& design, QString* error);
