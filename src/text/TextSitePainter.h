#pragma once

#include "document/QMRFFile.h"
#include "text/CurvedText.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextLayout;

// Drawing of text sites, shared by the canvas's site items and the off-screen
// page renderer. Works on any thread; loads nothing.

// How the page is scaled onto the canvas being painted.
struct TextPaintScale {
    // Canvas units per point of the printed page (resolution / 72): font sizes.
    double canvasUnitsPerPoint = 1.0;
    // Canvas units per layout unit (canvas width / panel layout width): the arc's radius.
    double canvasUnitsPerLayoutUnit = 1.0;
};

// The text of a site laid out for its box, in points: straight text wrapped
// at the box width with each of its lines laid out, or the wrapped lines of
// an arc text. Laying out is most of what drawing a text costs, so a canvas
// item keeps one and lays out again only when the text (characters or
// attributes), the arc or the box width changes. Not for sharing between
// threads: a layout is drawn by the thread that made it.
class TextSiteLayout {
public:
    TextSiteLayout();
    ~TextSiteLayout();
    TextSiteLayout(const TextSiteLayout&) = delete;
    TextSiteLayout& operator=(const TextSiteLayout&) = delete;

    // Lays `text` out for a box `width` points wide, straight or for an arc,
    // unless that is what it holds already with the fonts as they are now.
    // True when it laid out anew.
    // With `heightLimit`, straight lines are laid out only until one
    // reaches past it: what a box that tall shows is the same, and a long
    // text costs what the box shows rather than its whole length.
    bool prepare(const RichText& text, double width, bool arc,
                 double heightLimit = std::numeric_limits<double>::infinity());

    // Which layout this is: a number no other layout of the process had,
    // changed by every prepare() that lays out anew (0 before the first).
    quint64 serial() const { return m_serial; }

    // Straight text: its lines at their places, and their total height.
    const std::vector<std::unique_ptr<QTextLayout>>& lines() const { return m_lines; }
    double height() const { return m_height; }
    // How many of the straight lines, from the first, a box `boxHeight`
    // points tall shows: all of them when they fit (a line may run past the
    // box by a quarter of its height, as a box drawn tight to its text
    // does); otherwise those that fit whole, and always the first.
    int shownLineCount(double boxHeight) const;
    // Arc text: the wrapped lines, each to be bent along the arc.
    const QList<RichText>& arcLines() const { return m_arcLines; }

    // Where the arc lines go, for one box, radius, span and direction (points,
    // from the box's top left): each line's radius (as CurvedText takes it),
    // span and turn, around one centre. Kept with the lines it was made for.
    struct ArcLine {
        double radius = 0.0;
        double span = 0.0;
        double turn = 0.0;
    };
    struct ArcPlan {
        QSizeF box;
        double radius = 0.0;
        double storedAngleRange = 0.0;
        bool downward = false;
        // The arcs' centre, and how much smaller than their size they are
        // drawn so that they fit the box.
        QPointF centre;
        double scale = 1.0;
        QList<ArcLine> lines;
    };
    const std::optional<ArcPlan>& arcPlan() const { return m_arcPlan; }
    void setArcPlan(ArcPlan plan) { m_arcPlan = std::move(plan); }

private:
    RichText m_text;
    double m_width = 0.0;
    bool m_arc = false;
    double m_heightLimit = std::numeric_limits<double>::infinity();
    bool m_cut = false; // lines past the limit were left out
    quint64 m_fonts = 0;
    quint64 m_serial = 0;
    std::vector<std::unique_ptr<QTextLayout>> m_lines;
    double m_height = 0.0;
    QList<RichText> m_arcLines;
    std::optional<ArcPlan> m_arcPlan;
};

// Draws the text of a text site into `box` (canvas units, the painter already
// placed in the site's own frame): straight text as a stack of lines wrapped
// at the box width and centred in the box, or, for arc sites, each line bent
// along the site's arc. Returns what could not be drawn ("text data missing"),
// empty when all was drawn; a site without text draws nothing (the editor
// shows its placeholder there, rendered pages nothing).
// `layout`, when given, is the caller's own layout of this site, prepared
// again only when what it was made for changed; without one, a worker
// thread's recent layouts are looked in first.
QStringList paintTextSite(QPainter& painter, const QMRFFile::GreetingCard::Panel::Site& site, const QRectF& box,
                          const TextPaintScale& scale, TextSiteLayout* layout = nullptr);

// The straight text of a site: wrapped at the box width, one line per piece,
// each aligned by its paragraph's alignment, the stack centred vertically.
// A text taller than its box shows its lines from the first, as many as the
// box holds whole (a single first line taller than the box stands centred on
// it); the rest stay in the text, unseen, and straightTextFit tells of them.
void paintStraightText(QPainter& painter, const RichText& text, const QRectF& box, double canvasUnitsPerPoint,
                       TextSiteLayout* layout = nullptr);

// The arc text of a site: each line of the wrapped text on its own arc, the
// arcs around one centre, one under the other at the text's line heights,
// none turning more than half a circle. The arcs keep the letters at least
// their natural spacing and are drawn centred on the box and within it:
// tighter when the site's arc does not fit, and smaller when even the
// tightest does not, so that a text whose box lies on its page lies there
// as well bent, and the box frames what is drawn.
void paintArcText(QPainter& painter, const RichText& text, const QRectF& box, bool downward, double radius,
                  double storedAngleRange, double canvasUnitsPerPoint, TextSiteLayout* layout = nullptr);

// The area paintArcText with the same arguments draws in (canvas units, in
// the box's frame): an arc reaches far beyond its box. Empty when nothing is drawn.
QRectF arcTextBounds(const RichText& text, const QRectF& box, bool downward, double radius, double storedAngleRange,
                     double canvasUnitsPerPoint, TextSiteLayout* layout = nullptr);

// The cells of the letters paintArcText with the same arguments draws,
// turned as drawn (canvas units, in the box's frame): where the text takes
// clicks. Empty when nothing is drawn.
QPainterPath arcTextShape(const RichText& text, const QRectF& box, bool downward, double radius,
                          double storedAngleRange, double canvasUnitsPerPoint, TextSiteLayout* layout = nullptr);

// How much of a straight text a box `box` points in size shows: the lines it
// wraps into there and how many of them, from the first, are drawn. An arc
// text is drawn whole (smaller where it must be), so it always fits.
struct TextFit {
    int shownLines = 0;
    int lines = 0;
    bool holdsMore() const { return shownLines < lines; }
};
TextFit straightTextFit(const RichText& text, QSizeF box, TextSiteLayout* layout = nullptr);

// The height TextSiteLayout::prepare(text, width, false) gives the lines of
// `text`, laid out only as far as `limit`: once the lines pass it, the height
// reached so far (more than `limit`) is returned and the rest is never laid
// out. A box grown to its text asks this many times at many widths, and a
// page holds only so much of a long text. A long paragraph is broken into
// lines a piece at a time, each piece starting at a line's start, so the
// cost follows the lines laid out rather than the paragraph's length.
double straightTextHeight(const RichText& text, double width, double limit);
// The height of as many of those lines, from the first, as `limit` holds
// whole.
double wholeLinesHeight(const RichText& text, double width, double limit);
TextFit textSiteFit(const QMRFFile::GreetingCard::Panel::Site& site, QSizeF box, TextSiteLayout* layout = nullptr);

// The letters paintArcText with the same arguments draws, line by line, as
// CurvedText::drawnLetters gives them, in canvas units in the box's frame.
QList<QList<CurvedText::DrawnLetter>> arcTextLetters(const RichText& text, const QRectF& box, bool downward,
                                                     double radius, double storedAngleRange,
                                                     double canvasUnitsPerPoint);

// The area paintTextSite draws the site's text in: its box, and for an arc
// text wherever the arc reaches beyond it.
QRectF paintedTextBounds(const QMRFFile::GreetingCard::Panel::Site& site, const QRectF& box,
                         const TextPaintScale& scale, TextSiteLayout* layout = nullptr);
