/*
 * Draws the enlarged preview: a dark backdrop and a centred card with a header for opening,
 * zooming and closing, above a stack of four faces. The loader drives it: stateChanged leads to
 * refresh, which picks the face, while finished and redrawn lead to rebuildPanels, which makes the
 * tiles of the current page anew. Zoom and page changes go through setZoom and setPage, which
 * update their member and then call rebuildPanels too; a zoom also asks the loader for images of
 * the new size. Closing is left to the m_onClose callback: the overlay does not hide or delete
 * itself.
 */
#include "browsers/ThumbnailPreviewOverlay.h"

#include "browsers/BrowserSymbols.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorPages.h"
#include "platform/NotificationCenter.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor blue(10, 132, 255);
const QColor yellow(255, 214, 10);

QColor white(double alpha = 1.0)
{
    QColor color(Qt::white);
    color.setAlphaF(alpha);
    return color;
}

// The accessible name is taken from the text just once, here. Code that later changes a label's
// text has to set the name again, as refresh, setZoom and rebuildPanels do, or a screen reader
// keeps reading the old one.
QLabel* whiteLabel(const QString& text, double alpha, double scale, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, white(alpha));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(text);
    return label;
}

QLabel* symbolLabel(const QString& symbol, int edge, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(BrowserSymbols::pixmap(symbol, QSize(edge, edge), color, 2.0));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The blue rounded label of "Open Design", "Cover" and "Inside".
QPushButton* pillButton(const QString& text, const QString& symbol, bool symbolAfter, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setIcon(QIcon(BrowserSymbols::pixmap(symbol, QSize(14, 14), Qt::white, 2.0)));
    button->setIconSize(QSize(14, 14));
    if (symbolAfter)
        button->setLayoutDirection(Qt::RightToLeft);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(text);
    // The focus rule trades 2 px of padding for the 2 px border (4 by 8 becomes 2 by 6 plus the
    // ring), so the button keeps its size and the row does not shift when the focus moves.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 8px; padding: 4px 8px; }"
                                         "QPushButton:pressed { background: %2; }"
                                         // The keyboard's button is ringed: the flat style draws no focus.
                                         "QPushButton:focus { border: 2px solid white; padding: 2px 6px; }")
                              .arg(blue.name(), blue.darker(130).name()));
    return button;
}

// A borderless tool button, ringed while it has the keyboard's focus.
QString focusedToolButtonStyle()
{
    return QStringLiteral("QToolButton { border: none; padding: 2px; }"
                          "QToolButton:focus { border: 2px solid white; border-radius: 4px; padding: 0px; }");
}

// A widget rather than layout spacing, since rebuildPanels shows and hides it in turn with a
// navigation button.
QWidget* fixedSpacer(int width, QWidget* parent)
{
    auto* spacer = new QWidget(parent);
    spacer->setFixedSize(width, 1);
    return spacer;
}

// A ring filled clockwise from the top to the fraction of the load.
class CircularProgress : public QWidget {
public:
    explicit CircularProgress(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(40, 40);
        setAccessibleName(QStringLiteral("Loading progress"));
    }
    void setValue(double value)
    {
        value_ = std::clamp(value, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
        painter.setPen(QPen(white(0.2), 4));
        painter.drawEllipse(ring);
        painter.setPen(QPen(blue, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree from three o'clock, counter-clockwise. So
        // 90 * 16 starts at the top and the negative span runs clockwise: a value of 0.25 gives
        // -1440, a quarter turn.
        painter.drawArc(ring, 90 * 16, -int(std::lround(value_ * 360 * 16)));
    }

private:
    double value_ = 0.0;
};

// One panel: its image fitted into the tile above its caption.
class PanelTile : public QWidget {
public:
    PanelTile(const QImage& image, const QString& caption, bool symbol, QSize size, QWidget* parent)
        : QWidget(parent), image_(image), caption_(caption)
    {
        setFixedSize(size);
        setAccessibleName(caption);
        if (symbol)
            setAccessibleDescription(PanelPreviewLoader::symbolDescription());
    }
    const QString& caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QFont font = this->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        const QFontMetrics metrics(font);
        const QRect captionBox(0, height() - metrics.height(), width(), metrics.height());
        const QRect imageBox(0, 0, width(), captionBox.top() - 6);
        if (!image_.isNull() && !imageBox.isEmpty()) {
            // Scaled to the largest size that keeps the proportions: a 600 by 300 image in a 300
            // by 250 box is drawn 300 by 150, centred with 50 px free above and below.
            QRectF target(QPointF(), QSizeF(image_.size()).scaled(QSizeF(imageBox.size()), Qt::KeepAspectRatio));
            target.moveCenter(QRectF(imageBox).center());
            painter.drawImage(target, image_);
        }
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(captionBox, Qt::AlignCenter, caption_);
    }

private:
    QImage image_;
    QString caption_;
};

} // namespace

QSize ThumbnailPreviewOverlay::tileSize(double zoom)
{
    return QSize(int(std::lround(300 * zoom)), int(std::lround(280 * zoom)));
}

// The gap shrinks as the tiles grow: 24 at zoom 1, 18 at 1.5, 12 at 2, and 6 from 2.5 on. Below
// zoom 1 it widens past 24.
double ThumbnailPreviewOverlay::tileSpacing(double zoom)
{
    return std::max(24.0 - 12.0 * (zoom - 1.0), 6.0);
}

// The tiny addend undoes binary rounding before the floor: 1.15 * 100 comes out just below 115 and
// would read 114% without it.
QString ThumbnailPreviewOverlay::zoomText(double zoom)
{
    // Truncated, as the percentage reads: 1.999 is "199%".
    return QStringLiteral("%1%").arg(int(std::floor(zoom * 100.0 + 1e-9)));
}

// Page 0 stands for a single tile and any other value for two side by side; cardGeometry passes 0
// or 1 by the tile count, not the page number. At zoom 1 a single tile wants 300 * 1.2 + 100 = 460
// and is raised to 600, while two want 820; the height of 480 is raised to 500. The screen's width
// is applied last, so it wins over the 600.
QSize ThumbnailPreviewOverlay::idealCardSize(double zoom, int page, int screenWidth)
{
    const QSize tile = tileSize(zoom);
    const double f = page == 0 ? 1.2 : 2.4;
    const int width = std::min(std::max(int(std::lround(tile.width() * f + 100)), 600), screenWidth);
    const int height = std::max(tile.height() + 200, 500);
    return QSize(width, height);
}

ThumbnailPreviewOverlay::ThumbnailPreviewOverlay(Item item, EditingContext& context, NotificationCenter& center,
                                                 PanelPreviewLoader::Environment loading,
                                                 std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_item(std::move(item)), m_center(center), m_onClose(std::move(onClose))
{
    setAccessibleName(QStringLiteral("Design preview"));
    // Made before the faces are built, because buildFaces connects Try Again to the loader, and
    // before placeCard, which needs its panels to work out the pages.
    m_loader = new PanelPreviewLoader(context, std::move(loading), this);
    m_loader->setItem(m_item.type, m_item.item);

    m_card = new QWidget(this);
    m_card->setAccessibleName(QStringLiteral("Preview card"));
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);
    buildHeader(m_card);
    buildFaces(m_card);

    // Connected before startLoading, so that nothing the loader emits during that call is missed.
    connect(m_loader, &PanelPreviewLoader::stateChanged, this, &ThumbnailPreviewOverlay::refresh);
    connect(m_loader, &PanelPreviewLoader::finished, this, [this] {
        rebuildPanels();
        // Zoomed before the panels came: they are drawn for the zoom shown.
        if (m_zoom != 1.0)
            redraw();
    });
    connect(m_loader, &PanelPreviewLoader::redrawn, this, &ThumbnailPreviewOverlay::rebuildPanels);
    m_loader->startLoading();
    refresh();
    placeCard();
}

ThumbnailPreviewOverlay::~ThumbnailPreviewOverlay() = default;

void ThumbnailPreviewOverlay::buildHeader(QWidget* card)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 8, 0);
    m_open = pillButton(QStringLiteral("Open Design"), QStringLiteral("doc.viewfinder"), false, card);
    m_open->setToolTip(QStringLiteral("Open this design"));
    connect(m_open, &QPushButton::clicked, this, &ThumbnailPreviewOverlay::openDesign);
    header->addWidget(m_open);
    header->addSpacing(8);
    header->addStretch(1);

    auto* zoom = new QHBoxLayout;
    zoom->setSpacing(8);
    // The magnifiers beside the slider step the zoom.
    const auto stepButton = [card](const QString& symbol, const QString& name) {
        auto* button = new QToolButton(card);
        button->setAutoRaise(true);
        button->setIcon(QIcon(BrowserSymbols::pixmap(symbol, QSize(14, 14), white(0.8), 2.0)));
        button->setIconSize(QSize(14, 14));
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setStyleSheet(focusedToolButtonStyle());
        return button;
    };
    m_zoomOut = stepButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom Out"));
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { setZoom(m_zoom - zoomStep); });
    zoom->addWidget(m_zoomOut);
    m_slider = new QSlider(Qt::Horizontal, card);
    // Range and start value are set before valueChanged is connected below. Setting the range can
    // move the value, and that would call setZoom, and through it rebuildPanels, before buildFaces
    // has made the row.
    m_slider->setRange(int(minZoom * 100), int(maxZoom * 100));
    m_slider->setValue(100);
    m_slider->setFixedWidth(100);
    m_slider->setAccessibleName(QStringLiteral("Zoom"));
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { setZoom(value / 100.0); });
    zoom->addWidget(m_slider);
    m_zoomIn = stepButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom In"));
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { setZoom(m_zoom + zoomStep); });
    zoom->addWidget(m_zoomIn);
    m_zoomLabel = whiteLabel(zoomText(1.0), 0.8, 0.85, false, card);
    m_zoomLabel->setFixedWidth(35);
    zoom->addWidget(m_zoomLabel);
    header->addLayout(zoom);
    header->addStretch(1);

    m_close = new QToolButton(card);
    m_close->setAutoRaise(true);
    m_close->setIcon(QIcon(BrowserSymbols::pixmap(QStringLiteral("xmark.circle.fill"), QSize(22, 22), Qt::white, 2.0)));
    m_close->setIconSize(QSize(22, 22));
    m_close->setAccessibleName(QStringLiteral("Close preview"));
    m_close->setToolTip(QStringLiteral("Close preview"));
    m_close->setStyleSheet(focusedToolButtonStyle());
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    header->addWidget(m_close);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(header);
}

// refresh casts the Face to an index into this stack, so the order in which the pages are added
// (loading, error, panels, empty) has to match the enum's values. Adding or moving a page here
// means changing the enum with it.
void ThumbnailPreviewOverlay::buildFaces(QWidget* card)
{
    m_faces = new QStackedWidget(card);
    static_cast<QVBoxLayout*>(card->layout())->addWidget(m_faces, 1);

    auto* loading = new QWidget(m_faces);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setSpacing(12);
    loadingLayout->addStretch(1);
    m_progress = new CircularProgress(loading);
    loadingLayout->addWidget(m_progress, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(whiteLabel(QStringLiteral("Loading preview..."), 1.0, 1.0, false, loading));
    m_progressText = whiteLabel(QString(), 0.8, 0.85, false, loading);
    loadingLayout->addWidget(m_progressText);
    loadingLayout->addStretch(1);
    m_faces->addWidget(loading);

    auto* error = new QWidget(m_faces);
    auto* errorLayout = new QVBoxLayout(error);
    errorLayout->setSpacing(16);
    errorLayout->addStretch(1);
    errorLayout->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), 48, yellow, error));
    errorLayout->addWidget(whiteLabel(QStringLiteral("Failed to load preview"), 1.0, 1.15, true, error));
    m_errorText = whiteLabel(QString(), 0.8, 0.85, false, error);
    m_errorText->setWordWrap(true);
    m_errorText->setContentsMargins(12, 0, 12, 0);
    errorLayout->addWidget(m_errorText);
    m_tryAgain = new QPushButton(QStringLiteral("Try Again"), error);
    m_tryAgain->setAccessibleName(QStringLiteral("Try Again"));
    m_tryAgain->setDefault(true);
    m_tryAgain->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                             " border-radius: 6px; padding: 5px 14px; }")
                                  .arg(blue.name()));
    connect(m_tryAgain, &QPushButton::clicked, m_loader, &PanelPreviewLoader::startLoading);
    errorLayout->addWidget(m_tryAgain, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    m_faces->addWidget(error);

    auto* panels = new QWidget(m_faces);
    auto* panelsLayout = new QVBoxLayout(panels);
    panelsLayout->setSpacing(16);
    panelsLayout->setContentsMargins(0, 0, 0, 0);
    m_stage = new QScrollArea(panels);
    m_stage->setAccessibleName(QStringLiteral("Panels"));
    // Nothing in it is drawn focused or answers a key (the buttons page and
    // zoom): Tab goes past it.
    m_stage->setFocusPolicy(Qt::NoFocus);
    m_stage->setFrameShape(QFrame::NoFrame);
    m_stage->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_stage->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the row fill the stage when the tiles need less room, so the stretches that
    // rebuildPanels puts at both ends can centre them; larger tiles make it scroll.
    m_stage->setWidgetResizable(true);
    m_stage->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_row = new QWidget;
    m_row->setLayout(new QHBoxLayout);
    m_stage->setWidget(m_row);
    panelsLayout->addWidget(m_stage, 1);

    auto* navigation = new QHBoxLayout;
    navigation->setContentsMargins(12, 12, 12, 12);
    m_cover = pillButton(QStringLiteral("Cover"), QStringLiteral("chevron.left.circle.fill"), false, panels);
    connect(m_cover, &QPushButton::clicked, this, [this] { setPage(m_page - 1); });
    // Stands in for the Cover button while that is hidden, so the title between the two stretches
    // stays near the middle. The Inside button has its own.
    m_coverSpacer = fixedSpacer(80, panels);
    navigation->addWidget(m_cover);
    navigation->addWidget(m_coverSpacer);
    navigation->addStretch(1);
    m_pageLabel = whiteLabel(QStringLiteral("Front Cover"), 1.0, 1.0, false, panels);
    navigation->addWidget(m_pageLabel);
    navigation->addStretch(1);
    m_inside = pillButton(QStringLiteral("Inside"), QStringLiteral("chevron.right.circle.fill"), true, panels);
    connect(m_inside, &QPushButton::clicked, this, [this] { setPage(m_page + 1); });
    m_insideSpacer = fixedSpacer(80, panels);
    navigation->addWidget(m_inside);
    navigation->addWidget(m_insideSpacer);
    panelsLayout->addLayout(navigation);
    m_faces->addWidget(panels);

    auto* empty = new QWidget(m_faces);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(16);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(symbolLabel(QStringLiteral("photo.on.rectangle"), 48, white(0.8), empty));
    emptyLayout->addWidget(whiteLabel(QStringLiteral("No panels found in this design"), 1.0, 1.15, true, empty));
    emptyLayout->addStretch(1);
    m_faces->addWidget(empty);
}

// The order of the tests decides: loading comes first, so a reload hides an old error or old
// panels, and an error comes before panels that may still be there. Empty is what remains when
// there is neither.
ThumbnailPreviewOverlay::Face ThumbnailPreviewOverlay::face() const
{
    if (m_loader->isLoading())
        return Face::loading;
    if (m_loader->errorMessage())
        return Face::error;
    if (!m_loader->panelPreviews().isEmpty())
        return Face::panels;
    return Face::empty;
}

void ThumbnailPreviewOverlay::refresh()
{
    const Face shown = face();
    m_faces->setCurrentIndex(int(shown));
    const double progress = m_loader->loadingProgress();
    static_cast<CircularProgress*>(m_progress)->setValue(progress);
    m_progressText->setVisible(progress > 0.0);
    m_progressText->setText(QStringLiteral("%1%").arg(int(std::floor(progress * 100.0 + 1e-9))));
    m_progressText->setAccessibleName(m_progressText->text());
    const QString message = m_loader->errorMessage().value_or(QString());
    m_errorText->setText(message);
    m_errorText->setAccessibleName(message);
    // Leaving the panels face goes back to the first page, so a later load opens at the front. The
    // tiles themselves are not touched here; rebuildPanels follows on finished.
    if (shown != Face::panels)
        m_page = 0;
}

void ThumbnailPreviewOverlay::rebuildPanels()
{
    auto* row = static_cast<QHBoxLayout*>(m_row->layout());
    // takeAt gives up the layout item but not the widget in it. The tile is deleted later by the
    // event loop, so it is hidden now, or it could stay on screen among the new ones until then.
    // The stretches have no widget, so just their item goes.
    while (QLayoutItem* child = row->takeAt(0)) {
        if (QWidget* widget = child->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete child;
    }
    const auto& previews = m_loader->panelPreviews();
    row->setSpacing(int(std::lround(tileSpacing(m_zoom))));
    row->setContentsMargins(12, 12, 12, 12);
    row->addStretch(1);
    const QSize tile = tileSize(m_zoom);
    const QList<Page> pages = previewPages();
    // The list can be shorter than the page last shown: page 5 of a three-page design becomes 2.
    // The inner max keeps the upper bound at 0 when there are no pages, since std::clamp must not
    // get a maximum below its minimum.
    m_page = std::clamp(m_page, 0, std::max(0, int(pages.size()) - 1));
    if (!pages.isEmpty()) {
        for (const auto& [index, caption] : pages[m_page].tiles) {
            if (index >= previews.size())
                continue;
            const auto& panel = previews[index];
            auto* widget = new PanelTile(panel.image, caption, panel.source == PanelPreviewLoader::Source::symbol,
                                         tile, m_row);
            row->addWidget(widget, 0, Qt::AlignVCenter);
        }
    }
    row->addStretch(1);
    m_stage->setMaximumHeight(std::max(tile.height() + 100, 350));

    // Back and on through the pages, each button named after the page it goes to.
    const bool back = m_page > 0;
    const bool on = m_page + 1 < pages.size();
    m_cover->setVisible(back);
    m_coverSpacer->setVisible(!back);
    m_inside->setVisible(on);
    m_insideSpacer->setVisible(!on);
    if (back) {
        m_cover->setText(pages[m_page - 1].backName);
        m_cover->setAccessibleName(m_cover->text());
    }
    if (on) {
        m_inside->setText(pages[m_page + 1].onName);
        m_inside->setAccessibleName(m_inside->text());
    }
    m_pageLabel->setText(pages.isEmpty() ? QString() : pages[m_page].title);
    m_pageLabel->setAccessibleName(m_pageLabel->text());
    // A design of one page has one name, on its tile and above it.
    m_pageLabel->setVisible(pages.size() > 1);
    placeCard();
}

// Each page holds its title, its tiles as pairs of panel index and caption, the name for going
// back to it and the name for going on to it. For a folded card the first page's onName and the
// last page's backName stay empty, as no button leads there that way. Four panels that are not a
// folded card get a page each, and no panels give an empty list, which the callers check for.
QList<ThumbnailPreviewOverlay::Page> ThumbnailPreviewOverlay::previewPages() const
{
    const int count = int(m_loader->panelPreviews().size());
    const std::optional<QMRFFile>& file = m_loader->fileHandler().qmrfFile();
    QList<Page> pages;
    if (count == 1) {
        pages.append({QStringLiteral("Page"), {{0, QStringLiteral("Page")}}, {}, {}});
    } else if (count == 4 && EditorPages::isFoldedCard(file ? &*file : nullptr)) {
        // A folded card as it is held: the front, opened, then turned over.
        pages.append({QStringLiteral("Front Cover"), {{0, QStringLiteral("Front Cover")}}, QStringLiteral("Cover"), {}});
        pages.append({QStringLiteral("Inside Pages"),
                      {{1, EditorPages::pageTitle(1, true)}, {2, EditorPages::pageTitle(2, true)}},
                      QStringLiteral("Inside"), QStringLiteral("Inside")});
        pages.append({EditorPages::pageTitle(3, true), {{3, EditorPages::pageTitle(3, true)}}, {},
                      EditorPages::pageTitle(3, true)});
    } else {
        for (int i = 0; i < count; ++i) {
            const QString name = EditorPages::pageTitle(i, false);
            pages.append({name, {{i, name}}, QStringLiteral("Previous"), QStringLiteral("Next")});
        }
    }
    return pages;
}

QStringList ThumbnailPreviewOverlay::shownCaptions() const
{
    QStringList captions;
    QLayout* row = m_row->layout();
    for (int i = 0; i < row->count(); ++i) {
        if (auto* tile = dynamic_cast<PanelTile*>(row->itemAt(i)->widget()))
            captions << tile->caption();
    }
    return captions;
}

void ThumbnailPreviewOverlay::setZoom(double zoom)
{
    // Clamped before the comparison, so a step past the end while already there returns without
    // rebuilding, and the exact tests against minZoom and maxZoom below hold at the ends.
    zoom = std::clamp(zoom, minZoom, maxZoom);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    // Blocked because the slider holds whole percents: zoom 1.234 sets it to 123, and its
    // valueChanged would call back with 1.23 and replace the zoom just set.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(int(std::lround(zoom * 100)));
    m_zoomLabel->setText(zoomText(zoom));
    m_zoomLabel->setAccessibleName(m_zoomLabel->text());
    m_zoomOut->setEnabled(zoom > minZoom);
    m_zoomIn->setEnabled(zoom < maxZoom);
    // The images at hand are first shown scaled to the new tile size; redraw then asks for ones
    // drawn for it, and the redrawn signal runs rebuildPanels again when they come.
    rebuildPanels();
    redraw();
}

void ThumbnailPreviewOverlay::redraw()
{
    // The tile less its caption, in device pixels.
    const QSize tile = tileSize(m_zoom);
    const int caption = QFontMetrics(font()).height() + 6;
    const qreal ratio = devicePixelRatioF();
    // With a font height of 16, zoom 1 and a pixel ratio of 2 this asks for 600 by (280 - 22) * 2
    // = 516. The max keeps the height positive should the caption outgrow the tile.
    m_loader->drawFor(QSize(int(std::lround(tile.width() * ratio)),
                            int(std::lround(std::max(1, tile.height() - caption) * ratio))));
}

void ThumbnailPreviewOverlay::setPage(int page)
{
    // The button pressed may go away with its page: the keyboard's focus moves
    // to the one still shown rather than falling onto the backdrop.
    const bool focused = (m_inside && m_inside->hasFocus()) || (m_cover && m_cover->hasFocus());
    m_page = std::max(0, page);
    rebuildPanels();
    // Nothing moves if the button pressed still shows and kept the focus. isHidden is asked rather
    // than isVisible because it tells of the button's own state, even while a parent is not on
    // screen.
    if (focused && !(m_inside->hasFocus() && !m_inside->isHidden()) && !(m_cover->hasFocus() && !m_cover->isHidden())) {
        // Inside is preferred; Cover is taken when the last page hides it. With a single page both
        // are hidden and the focus is left alone.
        QPushButton* shown = m_inside->isHidden() ? m_cover : m_inside;
        if (!shown->isHidden())
            shown->setFocus(Qt::OtherFocusReason);
    }
}

void ThumbnailPreviewOverlay::openDesign()
{
    // Only the file's id is needed, so it works in every face, loading too.
    m_center.post(NotificationNames::requestOpenSelectedFileNotification_DesignBrowser,
                  {{QStringLiteral("selectedFileID"), QVariant::fromValue(m_item.contentFile.id)}});
    if (m_onClose)
        m_onClose();
}

QRect ThumbnailPreviewOverlay::cardGeometry() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1200;
    const QList<Page> pages = previewPages();
    // While loading or after an error the list can be empty, so the index is checked first; the
    // card then takes the single-tile size.
    const bool twoTiles = m_page < pages.size() && pages[m_page].tiles.size() > 1;
    const QSize ideal = idealCardSize(m_zoom, twoTiles ? 1 : 0, screenWidth);
    // The ideal size as far as the overlay's room allows, never below the minimum.
    const QSize room = size() - QSize(2 * cardPadding, 2 * cardPadding);
    // The minimum is applied last and wins: in an overlay smaller than it, the card stays centred
    // and runs past the edges rather than shrinking further. Where the minimum allows, an ideal
    // width of 820 in a room of 700 gives 700.
    const QSize shown(std::max(minimumCard.width(), std::min(ideal.width(), room.width())),
                      std::max(minimumCard.height(), std::min(ideal.height(), room.height())));
    QRect card(QPoint(), shown);
    card.moveCenter(rect().center());
    return card;
}

void ThumbnailPreviewOverlay::placeCard()
{
    m_card->setGeometry(cardGeometry());
    // The card's ground and shadow are painted by the overlay, not by the card widget, so moving
    // the card needs a repaint here.
    update();
}

void ThumbnailPreviewOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void ThumbnailPreviewOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 178));
    const QRectF card = m_card->geometry();
    // The card's shadow: black at 33 %, soft, no offset.
    for (int i = 10; i >= 1; i -= 3) {
        // Four outlines, 10, 7, 4 and 1 px beyond the card, with alpha 7, 9, 14 and 28 from the
        // outside in. They overlap, so the dark adds up towards the card's edge and fades
        // outwards.
        QPainterPath shade;
        shade.addRoundedRect(card.adjusted(-i, -i, i, i), 16 + i, 16 + i);
        painter.fillPath(shade, QColor(0, 0, 0, 84 / (i + 2)));
    }
    QColor ground = palette().color(QPalette::Window);
    ground.setAlphaF(0.5);
    QPainterPath path;
    path.addRoundedRect(card, 16, 16);
    painter.fillPath(path, ground);
}

// Presses on labels and other parts of the card that do not handle them arrive here too, which is
// why the card's area is tested. A press that does nothing is accepted as well, so it does not go
// on to the parent widget.
void ThumbnailPreviewOverlay::mousePressEvent(QMouseEvent* event)
{
    // The backdrop closes; a click inside the card does nothing.
    if (event->button() == Qt::LeftButton && !m_card->geometry().contains(event->position().toPoint())) {
        event->accept();
        if (m_onClose)
            m_onClose();
        return;
    }
    event->accept();
}

#include "moc_ThumbnailPreviewOverlay.cpp"
