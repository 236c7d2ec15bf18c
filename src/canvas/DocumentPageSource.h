#pragma once

#include "calendar/CalendarLayer.h"
#include "canvas/PageImageRenderer.h"
#include "canvas/PageSource.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ArtworkCache;

// What one document window draws its pages with, for every output alike: the
// canvas, the page thumbnails, print, PDF and JPEG export and the command-line
// tool. It keeps the document's own stacking order and its calendar setup
// (the project decided at open, the first month chosen, the locale), and it is
// the one place that turns them into render options. Main thread; the page
// sources it hands out run anywhere.
class DocumentPageSource : public QObject {
    Q_OBJECT
public:
    // A piece of artwork that could not be loaded on a page (from 0); called
    // from the threads that draw.
    using MissingPiece = std::function<void(int panelIndex, const QString& piece)>;

    // `artwork` and `cache` (where pictures come from and where rasterised PDF
    // artwork is kept) must outlive the source; a null artwork reports every
    // picture missing.
    explicit DocumentPageSource(const SiteArtwork* artwork, ArtworkCache* cache = nullptr, QObject* parent = nullptr);

    const CalendarPageSetup& calendar() const { return m_calendar; }
    void setCalendarProject(const CalendarProject& project);
    // The first month of a calendar; none until chosen (a calendar shows its
    // loading page meanwhile).
    void setCalendarStartDate(std::optional<QDate> startDate);
    void setCalendarLocale(const QLocale& locale);

    // This document's stacking order, site ids bottom first.
    const QStringList& stackingOrder() const { return m_stackingOrder; }
    void setStackingOrder(QStringList order);
    // Sites the order does not know yet go on top, in the order given.
    void appendToStackingOrder(const QStringList& ids);

    ArtworkCache* artworkCache() const { return m_cache; }

    // The most pixels any page drawn for the window may have: 64 million
    // (256 MB at four bytes a pixel; a 26-inch square page at 300 dpi). Typed
    // page sizes have no bound, and the renderer's own limit is far larger.
    static constexpr qint64 pagePixelBudget = 64'000'000;
    // The most pixels a page drawn in bands has: a poster of 48 x 48 inches
    // is 207 million at 300 dpi; a larger page's bands are drawn at the
    // resolution that keeps it within them (the time a page takes grows
    // with its pixels).
    static constexpr qint64 bandedPagePixels = 250'000'000;
    // A page thumbnail ends at 240 points: drawn for one, a page never needs
    // more than this.
    static constexpr qint64 thumbnailPixelBudget = 4'000'000;
    // What a page beyond its budget gets: no image (an output reports it as
    // not drawn), or an image at the lower resolution that fits (thumbnails).
    enum class OverBudget { refuse, shrink };
    // The pixels of page `pageIndex` (clamped as the renderer clamps it) at
    // `dotsPerInch`, counted before anything is allocated; 0 when the page
    // cannot be drawn.
    static double pagePixels(const QMRFFile& document, int pageIndex, double dotsPerInch);
    // `dotsPerInch`, or the highest resolution at which the page keeps within
    // `budget` pixels.
    static double resolutionWithin(const QMRFFile& document, int pageIndex, double dotsPerInch, qint64 budget);

    // The render options of this document's pages.
    PageRenderOptions renderOptions(SiteArtwork::Download download) const;
    // The pages of `document` (a copy the caller took) as they are drawn now:
    // what the library lacks is fetched when `download` allows it. Pieces that
    // cannot be loaded leave their page drawn without them and go to
    // `missing`, when given.
    // A piece that was at hand and still could not be drawn refuses the page
    // (it goes to `missing` and the diagnostic log). A whole page beyond
    // pagePixelBudget is refused; with `shrink` it is drawn at the resolution
    // that keeps it within thumbnailPixelBudget. The source's bands
    // (PageSource::bands) draw a page of any size a band at a time, at the
    // resolution asked or, beyond bandedPagePixels, the one within them.
    PageSource pages(std::shared_ptr<const QMRFFile> document, SiteArtwork::Download download,
                     MissingPiece missing = {}, OverBudget overBudget = OverBudget::refuse) const;

signals:
    void calendarChanged();
    void stackingOrderChanged();

private:
    const SiteArtwork* m_artwork;
    ArtworkCache* m_cache;
    CalendarPageSetup m_calendar;
    QStringList m_stackingOrder;
};
