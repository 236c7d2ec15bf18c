#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// One page prepared to be drawn a band of rows at a time: an output whose
// page may be far larger than it can hold as one image (a poster of 36 x 48
// inches is 622 MB of pixels at 300 dpi) draws it band after band, each band
// let go before the next is made, so what it holds does not grow with the
// page's area. Used by one thread at a time.
class PageBands {
public:
    virtual ~PageBands() = default;

    // The page's whole pixels at its resolution, and that resolution.
    virtual QSize pixelSize() const = 0;
    virtual double dotsPerInch() const = 0;
    // The page's own size in points (1/72 inch), exact, before any rounding to pixels.
    virtual QSizeF sizeInPoints() const = 0;
    // Rows [top, top + rows) of the page across its whole width, laid on
    // white (opaque), a pixel per pixel of the page at its resolution, its
    // dots-per-metre saying that resolution. Null when no memory is left
    // for it.
    virtual QImage band(int top, int rows) = 0;
    // The pieces the bands so far were drawn without, and of those the ones
    // that were at hand and still could not be drawn: a page with any of
    // the latter is not the page.
    virtual QStringList missing() const = 0;
    virtual QStringList undrawn() const = 0;

    // The rows of a band of a page `width` pixels wide within `pixelBudget`, at least one.
    static int bandRows(int width, qint64 pixelBudget)
    {
        return width > 0 ? int(std::max<qint64>(1, std::min<qint64>(pixelBudget / width, 1 << 30))) : 1;
    }
};

// One panel of a document drawn off-screen at a resolution in dots per inch,
// or a null image when it cannot be drawn. The image's dots-per-metre say its
// resolution, so its physical size is known. Called on worker threads, several
// at a time: a source draws from its own copy of the document.
//
// A source may also give the panel as bands (`bands`): an output that can
// place a page part by part draws a large page that way.
class PageSource {
public:
    using Draw = std::function<QImage(int panelIndex, double dotsPerInch)>;
    // The panel prepared at a resolution; null when it cannot be drawn at all.
    using Bands = std::function<std::shared_ptr<PageBands>(int panelIndex, double dotsPerInch)>;

    PageSource() = default;
    template <typename Function,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Function>, PageSource>
                                          && std::is_constructible_v<Draw, Function>>>
    PageSource(Function draw) : m_draw(std::move(draw))
    {
    }
    PageSource(Draw draw, Bands bands) : m_draw(std::move(draw)), m_bands(std::move(bands)) {}

    QImage operator()(int panelIndex, double dotsPerInch) const
    {
        return m_draw ? m_draw(panelIndex, dotsPerInch) : QImage();
    }
    explicit operator bool() const { return bool(m_draw); }
    // None when the source draws only whole pages.
    const Bands& bands() const { return m_bands; }

private:
    Draw m_draw;
    Bands m_bands;
};
