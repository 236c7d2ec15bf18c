#include "canvas/DocumentPageSource.h"

#include "artwork/ArtworkCache.h"
#include "artwork/PdfArtwork.h"
#include "canvas/PageGeometry.h"
#include "document/SiteLookup.h"
#include "platform/DiagnosticLog.h"

#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr double bandMetresPerInch = 0.0254;

// A page of a document drawn band by band. Its artwork is kept for the
// page's bands in a cache of its own that holds one raster at the artwork's
// own limit: a border round a poster is rasterised once for the page, not
// once a band, and the application's cache is not flooded with it.
class DocumentPageBands : public PageBands {
public:
    DocumentPageBands(std::shared_ptr<const QMRFFile> document, int panelIndex, double dotsPerInch,
                      PageRenderOptions options, DocumentPageSource::MissingPiece report)
        : m_document(std::move(document))
        , m_panelIndex(panelIndex)
        , m_report(std::move(report))
        , m_cache(qsizetype(PdfArtwork::maxPixels) * 4 * 5 / 4)
        , m_resolution(dotsPerInch)
    {
        options.artworkCache = &m_cache;
        m_prepared = PreparedPage::prepare(m_document.get(), panelIndex, dotsPerInch, options);
    }

    // The pieces the page was drawn without are told once it is done with,
    // as a whole page tells them once drawn.
    ~DocumentPageBands() override
    {
        for (const QString& piece : std::as_const(m_undrawn))
            DiagnosticLog::line(
                QStringLiteral("❌ PAGE: page %1 could not be drawn: %2").arg(m_panelIndex + 1).arg(piece));
        if (m_report) {
            for (const QString& piece : std::as_const(m_missing))
                m_report(m_panelIndex, piece);
        }
    }

    bool isValid() const { return m_prepared.isValid(); }
    const QString& error() const { return m_prepared.error(); }

    QSize pixelSize() const override { return m_prepared.pixelSize(); }
    double dotsPerInch() const override { return m_resolution; }
    QSizeF sizeInPoints() const override { return m_prepared.sizeInInches() * 72.0; }
    QStringList missing() const override { return m_missing; }
    QStringList undrawn() const override { return m_undrawn; }

    QImage band(int top, int rows) override
    {
        const QSize page = pixelSize();
        rows = std::min(rows, page.height() - top);
        if (top < 0 || rows <= 0)
            return {};
        QImage image(page.width(), rows, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return {};
        const int dotsPerMeter = qRound(m_resolution / bandMetresPerInch);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        // Drawn on the ground the whole page is drawn on, then laid on white
        // as the paper shows it: a band is the same pixels as that part of
        // the whole page, a site blended onto what lies below included.
        image.fill(m_prepared.whiteGround() ? Qt::white : Qt::transparent);
        QStringList missing;
        QStringList undrawn;
        QPainter painter(&image);
        painter.translate(0, -top);
        m_prepared.paint(painter, &missing, nullptr, &undrawn);
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(image.rect(), Qt::white);
        painter.end();
        image.reinterpretAsFormat(QImage::Format_RGB32);
        // Each band meets the same pieces: each is named once.
        for (const QString& piece : std::as_const(missing)) {
            if (!m_seen.contains(piece)) {
                m_seen.insert(piece);
                m_missing << piece;
            }
        }
        for (const QString& piece : std::as_const(undrawn)) {
            if (!m_undrawn.contains(piece))
                m_undrawn << piece;
        }
        return image;
    }

private:
    std::shared_ptr<const QMRFFile> m_document;
    int m_panelIndex;
    DocumentPageSource::MissingPiece m_report;
    ArtworkCache m_cache;
    double m_resolution;
    PreparedPage m_prepared;
    QStringList m_missing;
    QSet<QString> m_seen;
    QStringList m_undrawn;
};

} // namespace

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
    const PageRenderOptions options = renderOptions(download);
    PageSource::Draw draw = [document, options, missing, overBudget](int panelIndex, double dotsPerInch) {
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
        if (!page.undrawn.isEmpty()) {
            // A piece in hand that could not be drawn: the page would go out
            // without it as if whole. It is named, and the page is not given.
            for (const QString& piece : page.undrawn) {
                DiagnosticLog::line(
                    QStringLiteral("❌ PAGE: page %1 could not be drawn: %2").arg(panelIndex + 1).arg(piece));
                if (missing)
                    missing(panelIndex, piece);
            }
            return QImage();
        }
        if (missing && !page.image.isNull()) {
            for (const QString& piece : page.missing)
                missing(panelIndex, piece);
        }
        return page.image;
    };
    // Bands have no page budget: what they hold is a band, whatever the page.
    PageSource::Bands bands = [document, options, missing](int panelIndex,
                                                           double dotsPerInch) -> std::shared_ptr<PageBands> {
        if (!document)
            return nullptr;
        const double resolution = resolutionWithin(*document, panelIndex, dotsPerInch, bandedPagePixels);
        auto page = std::make_shared<DocumentPageBands>(document, panelIndex, resolution, options, missing);
        if (!page->isValid()) {
            DiagnosticLog::line(
                QStringLiteral("❌ PAGE: page %1 cannot be drawn: %2").arg(panelIndex + 1).arg(page->error()));
            return nullptr;
        }
        return page;
    };
    return PageSource(std::move(draw), std::move(bands));
}

#include "moc_DocumentPageSource.cpp"
