#pragma once

#include "document/QMRFFile.h"

#include <QHash>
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

    // What the last builds of one page worked from, for a canvas that builds
    // its page again and again (each zoom, each edit) and may hold a hundred
    // thousand sites: the draw order is taken again while neither the sites
    // nor the stacking order changed, and each id's place in the order is
    // looked up in a table made once per order. It keeps copies of the lists
    // it worked from: they share the caller's until either is changed, which
    // makes a new list, so a list still shared is one unchanged.
    class Memo {
    public:
        // Each id's place in `stackingOrder`, bottom first.
        const QHash<QString, int>& places(const QStringList& stackingOrder);
        // The ids of `sites` that `stackingOrder` lacks, in panel order.
        QStringList missingFromOrder(const ChunkedList<QMRFFile::GreetingCard::Panel::Site>& sites,
                                     const QStringList& stackingOrder);

    private:
        friend struct PanelContent;
        QStringList m_order;
        QHash<QString, int> m_places;
        bool m_hasPlaces = false;
        // The sites and order last found to lack no id.
        ChunkedList<QMRFFile::GreetingCard::Panel::Site> m_completeSites;
        QStringList m_completeOrder;
        bool m_hasComplete = false;
        // The last draw order, and what it was made from.
        ChunkedList<QMRFFile::GreetingCard::Panel::Site> m_sites;
        QStringList m_drawnOrder;
        bool m_leaveOutText = false;
        QList<int> m_drawOrder;
        bool m_hasDrawOrder = false;
    };

    // The sites that get an item: text, graphics, shapes and frames, except
    // artwork paths containing ".eps" and, in calendar grid templates
    // (`leaveOutText`), text. Each site's place in `stackingOrder` (ids,
    // bottom first) orders them; sites not in it go beneath, in panel order.
    // A `memo` carries what one caller's last builds worked out.
    static PanelContent build(const QMRFFile* document, qint64 pageIndex, int panelIndex,
                              const QStringList& stackingOrder, bool leaveOutText = false, Memo* memo = nullptr);
    // build() but for the draw order, which orderSites() then adds: for a
    // caller that spreads the work of a page of many sites over several turns.
    static PanelContent outline(const QMRFFile* document, qint64 pageIndex, int panelIndex);
    void orderSites(const QMRFFile& document, const QStringList& stackingOrder, bool leaveOutText = false,
                    Memo* memo = nullptr);

    // Whether the page draws the sites of `drawOrder`: a page of sites or the back page.
    bool drawsSites() const;

    // Whether a site of this type code gets an item at all.
    static bool isDrawableType(qint64 type);
};
