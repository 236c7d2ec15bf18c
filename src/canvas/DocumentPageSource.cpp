#include "canvas/DocumentPageSource.h"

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
    QStringList order = m_stackingOrder;
    for (const QString& id : ids) {
        if (!order.contains(id))
            order.append(id);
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

PageSource DocumentPageSource::pages(std::shared_ptr<const QMRFFile> document, SiteArtwork::Download download,
                                     MissingPiece missing) const
{
    return [document = std::move(document), options = renderOptions(download),
            missing = std::move(missing)](int panelIndex, double dotsPerInch) {
        if (!document)
            return QImage();
        const RenderedPage page = renderPageImage(document.get(), panelIndex, dotsPerInch, options);
        if (missing && !page.image.isNull()) {
            for (const QString& piece : page.missing)
                missing(panelIndex, piece);
        }
        return page.image;
    };
}
