#include "canvas/DocumentPageSource.h"

#include "canvas/PageGeometry.h"
#include "document/SiteLookup.h"
#include "platform/DiagnosticLog.h"

#include <algorithm>
#include <cmath>

DocumentPageSource::DocumentPageSource(const SiteArtwork* artwork, ArtworkCache* cache, QObject* parent)
    : QObject(parent), m_artwork(artwork), m_cache(cache)
{
}

void DocumentPageSource::setCalendarProject(const CalendarProject& project)
{
    if (project == m_calendar.project)
        return;
    m_calendar.project = project;
    emit calendarChanged();
}

void DocumentPageSource::setCalendarStartDate(std::optional<QDate> startDate)
{
    if (startDate == m_calendar.startDate)
        return;
    m_calendar.startDate = startDate;
    emit calendarChanged();
}

void DocumentPageSource::setCalendarLocale(const QLocale& locale)
{
    if (locale == m_calendar.locale)
        return;
    m_calendar.locale = locale;
    emit calendarChanged();
}

void DocumentPageSource::setStackingOrder(QStringList order)
{
    if (order == m_stackingOrder)
        return;
    m_stackingOrder = std::move(order);
    emit stackingOrderChanged();
}

void DocumentPageSource::appendToStackingOrder(const QStringList& ids)
{
    // One look-up per id: a page whose order was emptied hands every one of
    // its sites here at once, which a search of the list per id made quadratic.
    QStringList order = m_stackingOrder;
    QSet<QString> present(order.cbegin(), order.cend());
    present.reserve(order.size() + ids.size());
    order.reserve(order.size() + ids.size());
    for (const QString& id : ids) {
        if (!present.contains(id)) {
            present.insert(id);
            order.append(id);
        }
    }
    setStackingOrder(std::move(order));
}

PageRenderOptions DocumentPageSource::renderOptions(SiteArtwork::Download download) const
{
    PageRenderOptions options;
    options.artwork = m_artwork;
    options.artworkCache = m_cache;
    options.download = download;
    options.stackingOrder = m_stackingOrder;
    options.calendar = m_calendar;
    return options;
}

double DocumentPageSource::pagePixels(const QMRFFile& document, int pageIndex, double dotsPerInch)
{
    const auto& card = document.zedocument.greetingCard;
    if (card.panels.isEmpty() || pageIndex < 0)
        return 0;
    const int panel = clampPanelIndex(int(std::min<qint64>(pageIndex, card.panels.size())), &document);
    const std::optional<PageGeometry> page = PageGeometry::of(card.panels[panel], card.layoutInch, dotsPerInch);
    if (!page)
        return 0;
    // In floating point: a typed size can make either side beyond any int.
    const double pixels = std::round(page->canvasSize.width()) * std::round(page->canvasSize.height());
    return std::isfinite(pixels) && pixels > 0 ? pixels : 0;
}

double DocumentPageSource::resolutionWithin(const QMRFFile& document, int pageIndex, double dotsPerInch,
                                            qint64 budget)
{
    const double pixels = pagePixels(document, pageIndex, dotsPerInch);
    if (!(pixels > double(budget)))
        return dotsPerInch;
    // Pixels grow with the square of the resolution; rounding each side may
    // add a row or a column, so step down until the page fits.
    double resolution = dotsPerInch * std::sqrt(double(budget) / pixels);
    for (int i = 0; i < 8 && pagePixels(document, pageIndex, resolution) > double(budget); ++i)
        resolution *= 0.999;
    return resolution;
}

PageSource DocumentPageSource::pages(std::shared_ptr<const QMRFFile> document, SiteArtwork::Download download,
                                     MissingPiece missing, OverBudget overBudget) const
{
    return [document = std::move(document), options = renderOptions(download), missing = std::move(missing),
            overBudget](int panelIndex, double dotsPerInch) {
        if (!document)
            return QImage();
        double resolution = dotsPerInch;
        if (overBudget == OverBudget::shrink) {
            resolution = resolutionWithin(*document, panelIndex, dotsPerInch, thumbnailPixelBudget);
        } else if (pagePixels(*document, panelIndex, dotsPerInch) > double(pagePixelBudget)) {
            DiagnosticLog::line(QStringLiteral("❌ PAGE: page %1 is too large to draw at %2 dpi (more than %3 pixels)")
                                    .arg(panelIndex + 1)
                                    .arg(dotsPerInch)
                                    .arg(pagePixelBudget));
            return QImage();
        }
        const RenderedPage page = renderPageImage(document.get(), panelIndex, resolution, options);
        if (missing && !page.image.isNull()) {
            for (const QString& piece : page.missing)
                missing(panelIndex, piece);
        }
        return page.image;
    };
}

#include "moc_DocumentPageSource.cpp"
