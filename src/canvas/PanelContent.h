#pragma once

#include "document/QMRFFile.h"

#include <QList>
#include <QString>
#include <QStringList>

// What one page of the canvas shows, decided from the document alone: the
// sites to draw (one item each, bottom first), on the back page of a folded
// card over its logos and notice, or a message where nothing can be drawn. The canvas view and the
// off-screen renderer both draw from it.
struct PanelContent {
    enum class Kind {
        noDocument,    // "Page N"
        invalidPanel,  // the page maps to no panel
        invalidLayout, // layoutInch or dpi not above 0
        backPage,      // the back of a folded card, its own sites over it
        sites,
    };

    Kind kind = Kind::noDocument;
    int panelIndex = 0;
    // The text the canvas shows for the first three kinds.
    QString message;
    // Indices into the panel's sites, in drawing order (bottom first).
    QList<int> drawOrder;
    // The ground under the sites: white when the panel's first site is drawn
    // and is not text, clear otherwise.
    bool whiteGround = false;

    // The sites that get an item: text, graphics, shapes and frames, except
    // artwork paths containing ".eps" and, in calendar grid templates
    // (`leaveOutText`), text. Each site's place in `stackingOrder` (ids,
    // bottom first) orders them; sites not in it go beneath, in panel order.
    static PanelContent build(const QMRFFile* document, qint64 pageIndex, int panelIndex,
                              const QStringList& stackingOrder, bool leaveOutText = false);

    // Whether the page draws the sites of `drawOrder`: a page of sites or the back page.
    bool drawsSites() const;

    // Whether a site of this type code gets an item at all.
    static bool isDrawableType(qint64 type);
};
