#pragma once

#include "canvas/FrameAttributes.h"
#include "canvas/PaintContext.h"
#include "canvas/SiteGeometry.h"
#include "canvas/SitePainters.h"
#include "document/QMRFFile.h"
#include "text/DesignFonts.h"

#include <QGraphicsItem>
#include <QPainterPath>

#include <functional>
#include <memory>
#include <optional>

class ArtworkPass;
class AsyncArtwork;
struct ShapeAttributes;
class CanvasArtworkSource;
class TextSiteLayout;

// What every site item of one page build shares: the document as it was
// built, the page's scales and where pictures come from.
struct CanvasPage {
    QMRFFile document;
    PageGeometry page;
    int panelIndex = 0;
    std::shared_ptr<CanvasArtworkSource> artwork;
    // What the canvas's paints learn of the artwork files once (each file
    // looked up on disk once, not at every paint of every copy); the scene
    // forgets it whenever pictures may have arrived or the page is built.
    std::shared_ptr<ArtworkPass> artworkPass;
    // Told when an item moves, turns colour or is typed into: what covers
    // what on the page may have changed.
    std::function<void()> coversChanged;
};

// The item of one site on the canvas. It draws in scene coordinates (canvas
// units) through the same painters as the off-screen renderer; its geometry
// is the site's live geometry, which interaction changes.
class SiteItem : public QGraphicsItem {
public:
    using Site = QMRFFile::GreetingCard::Panel::Site;

    SiteItem(std::shared_ptr<const CanvasPage> page, int siteIndex, QGraphicsItem* parent = nullptr);
    ~SiteItem() override;

    // Whether this item would draw the site at `siteIndex` of `page` exactly
    // as a new item would, so that a rebuild of the page can keep it (with
    // its text laid out and nothing drawn again): the same site on the same
    // page at the same scales. A text draws from its site alone; pictures
    // also come from the document's images (which must be the same) and from
    // downloads (`picturesChanged`: a download arrived since the last build).
    bool drawsAsNew(const CanvasPage& page, int siteIndex, bool picturesChanged) const;
    // Takes over the new build's page as a new item would start, keeping
    // what it has laid out: the live geometry back to the stored one, no
    // drag, not being edited (the scene applies the live state again).
    void keepFor(std::shared_ptr<const CanvasPage> page);

    // Becomes the item a new one for the site at `siteIndex` of `page` would
    // be, keeping what a text has laid out, as takeTextLayout would. A
    // rebuild of a page of many items that cannot keep one (a zoom, an edit
    // of its site) renews it rather than putting a new one in its place,
    // which would cost the scene far more.
    // Without `keepTextLayout` (the fonts may have changed) a text is laid out anew.
    void renewFor(std::shared_ptr<const CanvasPage> page, int siteIndex, bool keepTextLayout = true);

    // Takes the text layout of the item this one replaces (the same site,
    // moved or changed): it is laid out again only if its text or width changed.
    void takeTextLayout(SiteItem& replaced);

    // The layout of a text site's text as last drawn; none before the first
    // paint and for other kinds.
    const TextSiteLayout* textLayout() const { return m_textLayout.get(); }

    // The site as drawn: the page's own record, or the one with colours shown
    // ahead of the document (setShownShapeAttributes) while it has them.
    const Site& site() const { return m_shownSite ? *m_shownSite : *m_storedSite; }
    int siteIndex() const { return m_siteIndex; }
    QString siteID() const { return m_siteID; }

    const SiteGeometry& geometry() const { return m_geometry; }
    void setGeometry(const SiteGeometry& geometry);

    // The photo of a frame site as the canvas keeps it.
    const FrameAttributes& frameAttributes() const;
    void setFrameAttributes(const FrameAttributes& attributes);
    // The fonts changed (one was registered): the text is drawn again, and an
    // arc text's bounds measured again.
    void fontsChanged();

    // Where the site's PDF artwork is rendered off the main thread; kept by
    // the scene across rebuilds so that a new item shows the last picture.
    void setLiveArtwork(AsyncArtwork* artwork)
    {
        m_liveArtwork = artwork;
        m_paintContext.reset();
    }
    AsyncArtwork* liveArtwork() const { return m_liveArtwork; }

    // True while the site's text is edited in place: the editor covers the
    // item, which then takes no drags or clicks of its own.
    bool isEditingText() const { return m_editingText; }
    void setEditingText(bool editing);

    // A move drag in progress draws the site this far from its place.
    QPointF dragOffset() const { return pos(); }
    void setDragOffset(QPointF offset);

    // What the site's drawing covers on `device` where the item stands now
    // (its drag included): the canvas leaves an item wholly under opaque
    // shapes above it undrawn.
    SitePainters::SiteCover cover(const SitePainters::CoverDevice& device, QHash<qint64, bool>& opaqueRasters) const;
    // Makes now what its first paint would (its paint context, a shape's
    // look when its artwork is at hand): for an item the look at the covers
    // shows, on a turn of that look rather than in the paint that first
    // draws thousands of them, which then draws each as a repaint does.
    void prepareToPaint() const;

    // Colours a shape shows before the document has them.
    void setShownShapeAttributes(const ShapeAttributes& attributes);

    // Where the site draws: its box, and for an arc text the whole arc,
    // which reaches beyond the box; a text is kept as an image of this area.
    QRectF boundingRect() const override;
    // Where the site takes clicks: its box (with a shape's outline); for an
    // arc text its drawn letters, never the empty space the arc spans.
    QPainterPath shape() const override;
    // Whether the site shows anything at `scenePos` (in its shape): false
    // only on a transparent part of a picture at hand (a raster picture, or
    // PDF artwork as the canvas drew it), where a click goes to what is seen
    // beneath.
    bool seenAt(QPointF scenePos) const;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // What a new item takes from its page's site.
    void startFrom(int siteIndex);
    // Keeps `attributes` as the frame's, none where they are the defaults.
    void keepFrameAttributes(FrameAttributes attributes);
    QRectF boxBounds() const;
    // What covers what on the canvas may have changed with this item.
    void coverChanged();
    // What the painters draw this site with: made at the first paint and
    // kept until the item's page, site or artwork changes, so that a page of
    // thousands painted again makes none of it anew.
    const PaintContext& paintContext() const;
    // A new one, as paintContext() first makes it.
    PaintContext makePaintContext() const;
    // Where a text site draws, in the site's frame: its box, the arc of an
    // arc text, the lines of a straight text taller than its box; none for
    // other sites.
    std::optional<QRectF> arcBounds() const;

    std::shared_ptr<const CanvasPage> m_page;
    // The site's record in m_page's document, which the page keeps unchanged
    // as long as it lives: a page of many sites would otherwise hold each
    // record twice, once in its document and once in its item.
    const Site* m_storedSite = nullptr;
    // A copy of it with the colours shown ahead, only while they differ.
    std::unique_ptr<Site> m_shownSite;
    // The site's id, at hand where the scene walks its many items for theirs
    // without reaching into each record.
    QString m_siteID;
    int m_siteIndex;
    SiteGeometry m_geometry;
    // A frame's photo; none for other sites and an empty frame, which show
    // the defaults: most sites of a page are no frames.
    std::unique_ptr<FrameAttributes> m_frameAttributes;
    AsyncArtwork* m_liveArtwork = nullptr;
    bool m_editingText = false;
    // Made at the first paint of a text site, laid out again only when its
    // text or box changes.
    std::unique_ptr<TextSiteLayout> m_textLayout;
    // arcBounds() for the box size and fonts it was found for.
    struct ArcBounds {
        QSizeF box;
        quint64 fonts = 0;
        QRectF bounds;
        // The cells of the drawn letters, in the site's frame.
        QPainterPath letters;
    };
    mutable std::unique_ptr<ArcBounds> m_arcBounds;
    // boundingRect() as last found: the scene asks it of every item at every
    // paint. Forgotten whenever the site, its geometry or the fonts change.
    mutable std::optional<QRectF> m_bounds;
    // Held apart, as the bounds of an arc and a frame's photo: a page of many
    // sites keeps an item for each, and most are never painted or are no
    // text or frame.
    mutable std::unique_ptr<PaintContext> m_paintContext;
    // A shape's look (SitePainters::shapeLook) once its artwork is found,
    // by prepareToPaint() or the first paint; the page's artwork source
    // then keeps that for good. Forgotten with the paint context, whenever
    // the page or the site changes.
    mutable std::unique_ptr<ShapeLook> m_shapeLook;
    // The fonts' generation (DesignFonts) the item's bounds are measured in.
    quint64 m_fontsGeneration = DesignFonts::fontsGeneration();
};
