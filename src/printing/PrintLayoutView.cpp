/*
 * Lays out the options column and the preview pane, and keeps both in step with the settings in
 * PrintManager. A control writes its choice to the manager; the manager's change signals come back
 * here, where syncFromSettings sets the controls and refreshPreview has a new picture drawn on a
 * worker thread. Previews can overlap, so each request carries a generation number and
 * previewReady drops a picture that is no longer the latest. Print is disabled from the start of a
 * preview until the latest one arrives. The first preview waits for the first showEvent. Workers
 * share the pages through PreviewSource, whose mutex guards the scaled copies.
 */
#include "printing/PrintLayoutView.h"

#include "platform/SharedWorkers.h"
#include "printing/FormatButton.h"
#include "printing/PrintManager.h"
#include "printing/PrintPreview.h"
#include "printing/SheetComposer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QFutureWatcher>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

QFrame* divider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    // A palette role instead of a fixed colour, so the text follows the widget's palette when that
    // changes.
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

QLabel* gridValue(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    // 50 for the number and 10 for the margin on either side, 70 in all. The fixed width keeps the
    // row still when a count gains a digit.
    label->setFixedWidth(50 + 2 * 10);
    label->setContentsMargins(10, 5, 10, 5);
    label->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 26); border-radius: 4px;"));
    return label;
}

// The sentence under the read-only fold tiles. A format other than single fold gets the
// quarter-fold wording.
QString foldCaptionText(PrintFormat format)
{
    return format == PrintFormat::singleFold ? QStringLiteral("Fold type is not applicable for single-fold format")
                                             : QStringLiteral("Fold type is not applicable for quarter-fold format");
}

// Pictures of the preview are a point a pixel at least, sharper on a dense screen.
double previewPixelsPerPoint(const QWidget* widget)
{
    return qMax(1.0, widget->devicePixelRatioF());
}

} // namespace

// The pages the previews are drawn from, brought down once to the preview's
// density: a 300-dpi page would otherwise be scaled down again at every
// change of a setting.
struct PrintLayoutView::PreviewSource {
    // Filled by the view's constructor before a worker can exist and not changed afterwards.
    QList<PrintPage> pages;
    // Held for the whole scaling, so a second preview that starts meanwhile waits and then reuses
    // the result instead of scaling the pages again.
    std::mutex mutex;
    // The density `scaled` was made for. 0 matches no request, since previewPixelsPerPoint gives
    // at least 1, so the first call scales.
    double scaledFor = 0;
    QList<PrintPage> scaled;

    // Runs on a worker thread. Keeps the copies for one density at a time: a call with another
    // density replaces them.
    QList<PrintPage> pagesAt(double pixelsPerPoint)
    {
        std::lock_guard lock(mutex);
        if (scaledFor != pixelsPerPoint) {
            scaled.clear();
            for (const PrintPage& page : pages) {
                // The page's size in points times the density: 360 x 504 points at density 2 gives
                // 720 x 1008 pixels. A tiny page still gets one pixel each way, as scaling to an
                // empty size would give a null image.
                const QSize target(qMax(1, qRound(page.size.width() * pixelsPerPoint)),
                                   qMax(1, qRound(page.size.height() * pixelsPerPoint)));
                PrintPage copy = page;
                // An image up to half again as wide as needed is kept as it is. For a 612-point
                // page at density 1 the limit is 918 pixels: a 2550-pixel image is brought down to
                // 612, a 900-pixel one stays. A page without an image has width 0 and passes
                // through unchanged.
                if (page.image.width() > target.width() * 3 / 2)
                    copy.image = page.image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                scaled << copy;
            }
            scaledFor = pixelsPerPoint;
        }
        // The list is copied while the lock is still held. Qt's lists share their data until one
        // is changed, so this is cheap, and a later rescale does not disturb the copy a worker is
        // drawing from.
        return scaled;
    }
};

// The pane on the right: a rounded card that shows the picture, a busy
// indicator while one is made, or "No preview available".
class PrintLayoutView::PreviewPanel : public QWidget {
public:
    explicit PreviewPanel(QWidget* parent) : QWidget(parent)
    {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(2 * 2);
        shadow->setOffset(0, 0);
        shadow->setColor(QColor(0, 0, 0, 84));
        setGraphicsEffect(shadow);

        // Lies over the whole panel and is in no layout, so resizeEvent has to give it its
        // geometry.
        m_busy = new QWidget(this);
        auto* busyLayout = new QVBoxLayout(m_busy);
        busyLayout->addStretch();
        auto* bar = new QProgressBar(m_busy);
        // An empty range makes Qt show a bar that moves without a percentage.
        bar->setRange(0, 0);
        bar->setMaximumWidth(200);
        busyLayout->addWidget(bar, 0, Qt::AlignHCenter);
        busyLayout->addWidget(new QLabel(QStringLiteral("Generating preview..."), m_busy), 0, Qt::AlignHCenter);
        busyLayout->addStretch();
        m_busy->hide();
    }

    // While `generating` is true the image passed in is ignored: the last picture stays in m_image
    // but paintEvent does not draw it. The picture is taken over by the call that ends the
    // preparation, and a null one leads to the "No preview available" text.
    void setState(bool generating, const QImage& image)
    {
        m_generating = generating;
        // Equal cache keys mean the same picture, and then the pixmap already scaled for the panel
        // is kept.
        if (!generating && (image.cacheKey() != m_image.cacheKey() || image.isNull() != m_image.isNull())) {
            m_image = image;
            m_display = QPixmap();
        }
        m_busy->setVisible(generating);
        update();
    }

    QString stateText() const
    {
        if (m_generating)
            return QStringLiteral("Generating preview...");
        return m_image.isNull() ? QStringLiteral("No preview available") : QString();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        m_busy->setGeometry(rect());
        // The pixmap was scaled for the old size; the next paint makes it again from m_image.
        m_display = QPixmap();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(card, palette().color(QPalette::Base));
        // The card alone is painted here; the busy indicator is a child widget and draws itself on
        // top.
        if (m_generating)
            return;
        if (m_image.isNull()) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No preview available"));
            return;
        }
        const QRect area = rect().adjusted(20, 20, -20, -20);
        if (area.isEmpty())
            return;
        // The largest size of the picture's shape that fits the area: 600 x 800 in an area of 480
        // x 600 becomes 450 x 600.
        const QSize fitted = m_image.size().scaled(area.size(), Qt::KeepAspectRatio);
        const double ratio = devicePixelRatioF();
        // Compared in device-independent units, since `fitted` is in those while the pixmap holds
        // `ratio` times as many pixels each way.
        if (m_display.isNull() || m_display.deviceIndependentSize().toSize() != fitted) {
            m_display = QPixmap::fromImage(
                m_image.scaled(fitted * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            // At ratio 2 the 450 x 600 picture is a pixmap of 900 x 1200 pixels. Without this line
            // it would be drawn at twice its size and run out of the panel.
            m_display.setDevicePixelRatio(ratio);
        }
        // Centred by the pixmap's real size, which rounding can leave slightly different from
        // `fitted`.
        const QSizeF shown = m_display.deviceIndependentSize();
        painter.drawPixmap(QPointF(area.x() + (area.width() - shown.width()) / 2,
                                   area.y() + (area.height() - shown.height()) / 2),
                           m_display);
    }

private:
    QWidget* m_busy = nullptr;
    bool m_generating = false;
    QImage m_image;
    // m_image scaled for the panel as it is now; null means the next paint has to make it.
    QPixmap m_display;
};

// The manager is kept by reference and its signals are connected to the view, so it must outlive
// the view. The two callbacks are what the Cancel and Print buttons run; either may be empty.
PrintLayoutView::PrintLayoutView(QList<PrintPage> pages, PrintLayoutKind kind, PrintManager& printManager,
                                 std::function<void()> onCancel, std::function<void()> onPrint, QWidget* parent)
    : QWidget(parent)
    , m_pages(std::move(pages))
    , m_kind(kind)
    , m_printManager(printManager)
    , m_onCancel(std::move(onCancel))
    , m_onPrint(std::move(onPrint))
    , m_previewSource(std::make_shared<PreviewSource>())
{
    // Must be set before the first refreshPreview, because workers read this list afterwards. The
    // images' pixels are shared with m_pages, not copied.
    m_previewSource->pages = m_pages;
    setFixedSize(900, 700);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* options = new QWidget(this);
    options->setObjectName(QStringLiteral("optionsColumn"));
    options->setFixedWidth(350);
    // A plain child widget does not paint its background by itself; without this the palette
    // colour set below would not show.
    options->setAutoFillBackground(true);
    QPalette optionsPalette = options->palette();
    optionsPalette.setColor(QPalette::Window, palette().color(QPalette::AlternateBase));
    options->setPalette(optionsPalette);
    buildOptions(options);
    root->addWidget(options);
    root->addWidget(divider(this, Qt::Vertical));

    auto* previewColumn = new QVBoxLayout;
    previewColumn->setContentsMargins(16, 16, 16, 16);
    previewColumn->addWidget(heading(QStringLiteral("Preview"), this), 0, Qt::AlignHCenter);
    m_previewPanel = new PreviewPanel(this);
    m_previewPanel->setObjectName(QStringLiteral("previewPanel"));
    previewColumn->addWidget(m_previewPanel, 1);
    root->addLayout(previewColumn, 1);

    // Needs the controls buildOptions made. It blocks their change signals, so opening the view
    // writes nothing back to the manager.
    syncFromSettings();
    // The settings that change the picture. Before the first show a change moves the controls
    // alone; showEvent then makes the first preview from whatever the settings are by that time.
    for (auto signal : {&PrintManager::paperSizeChanged, &PrintManager::paperOrientationChanged,
                        &PrintManager::printFormatChanged, &PrintManager::foldTypeChanged,
                        &PrintManager::fillToEndOfPageChanged, &PrintManager::foldScaleChanged}) {
        connect(&m_printManager, signal, this, [this] {
            syncFromSettings();
            if (m_shownOnce)
                refreshPreview();
        });
    }
    // These update the numbers but start no preview: refreshPreview itself has the label layout
    // calculated, so refreshing from here could make it call itself again and again.
    for (auto signal : {&PrintManager::labelRowsChanged, &PrintManager::labelColumnsChanged})
        connect(&m_printManager, signal, this, &PrintLayoutView::syncFromSettings);
}

PrintLayoutView::~PrintLayoutView() = default;

// Which sections exist depends on m_kind: the simple kind gets just the title and the buttons, a
// multipage one adds paper, format and fold, labels add paper and the label grid. syncFromSettings
// tests the pointers of the optional sections for null, so a new optional control needs such a
// test too.
void PrintLayoutView::buildOptions(QWidget* column)
{
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(30, 30, 30, 30);
    // A little tighter than a roomier platform's 20 points, so that a
    // four-page card's options fit the window's 700 points with our controls.
    layout->setSpacing(16);

    auto* title = new QLabel(QStringLiteral("Print Layout Options"), column);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    title->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(title);

    // Adds a divider and a named box to the column and returns the box's layout. That layout's
    // parentWidget() is the box, which is how callers below get the parent for what they put in.
    auto section = [&](const QString& name) {
        layout->addWidget(divider(column));
        auto* box = new QWidget(column);
        box->setObjectName(name);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(10);
        layout->addWidget(box);
        return boxLayout;
    };

    // Builds a titled set of radio buttons whose ids are their positions in `labels`. `apply` gets
    // that position and looks the value up in the list the labels came from, so both must be in
    // the same order.
    auto radioSection = [&](const QString& name, const QString& title, QButtonGroup*& group,
                            const QStringList& labels, auto apply) {
        QVBoxLayout* box = section(name);
        box->addWidget(heading(title, box->parentWidget()));
        group = new QButtonGroup(this);
        for (int i = 0; i < labels.size(); ++i) {
            auto* radio = new QRadioButton(labels[i], box->parentWidget());
            group->addButton(radio, i);
            box->addWidget(radio);
        }
        // On the toggle, not the click: a screen reader's "Toggle" checks a radio button without clicking it.
        connect(group, &QButtonGroup::idToggled, this, [apply](int id, bool checked) {
            // A change toggles two buttons, the old one off and the new one on; the setting is
            // written for the one going on.
            if (checked)
                apply(id);
        });
    };

    if (m_kind != PrintLayoutKind::simple) {
        QStringList papers;
        for (PaperSizeOption paper : PrintOptions::paperSizes())
            papers << PrintOptions::rawValue(paper);
        radioSection(QStringLiteral("paperSizeSection"), QStringLiteral("Paper Size"), m_paperGroup, papers,
                     [this](int id) { m_printManager.setPaperSize(PrintOptions::paperSizes().at(id)); });
        QStringList orientations;
        for (PaperOrientation orientation : PrintOptions::orientations())
            orientations << PrintOptions::rawValue(orientation);
        radioSection(QStringLiteral("orientationSection"), QStringLiteral("Paper Orientation"), m_orientationGroup,
                     orientations,
                     [this](int id) { m_printManager.setPaperOrientation(PrintOptions::orientations().at(id)); });
    }

    if (m_kind == PrintLayoutKind::multipage) {
        QVBoxLayout* format = section(QStringLiteral("printFormatSection"));
        format->addWidget(heading(QStringLiteral("Print Format"), format->parentWidget()));
        auto* formatRow = new QHBoxLayout;
        formatRow->setSpacing(20);
        m_singleFold = new FormatButton(QStringLiteral("Single Fold"), QStringLiteral("CardFoldSingle"), column);
        m_quarterFold = new FormatButton(QStringLiteral("Quarter Fold"), QStringLiteral("CardFoldQuarter"), column);
        m_singleFold->setPartner(m_quarterFold);
        m_quarterFold->setPartner(m_singleFold);
        formatRow->addWidget(m_singleFold);
        formatRow->addWidget(m_quarterFold);
        formatRow->addStretch();
        format->addLayout(formatRow);
        connect(m_singleFold, &QAbstractButton::clicked, this, [this] { selectPrintFormat(PrintFormat::singleFold); });
        connect(m_quarterFold, &QAbstractButton::clicked, this,
                [this] { selectPrintFormat(PrintFormat::quarterFold); });
        // Beside the formats, not a section of its own: the window's height holds no more.
        auto* scaleRow = new QHBoxLayout;
        scaleRow->setSpacing(20);
        m_foldScaleGroup = new QButtonGroup(this);
        for (FoldScale scale : {FoldScale::fitToFold, FoldScale::actualSize}) {
            auto* radio = new QRadioButton(PrintOptions::rawValue(scale), format->parentWidget());
            // Here the id is the enum's own value, not a position, so the toggle handler and
            // syncFromSettings can cast straight between the two.
            m_foldScaleGroup->addButton(radio, static_cast<int>(scale));
            scaleRow->addWidget(radio);
        }
        scaleRow->addStretch();
        format->addLayout(scaleRow);
        // Starts empty and hidden; syncFromSettings shows it when actualSizeNote has something to
        // say.
        m_actualSizeNote = caption(QString(), column);
        m_actualSizeNote->setObjectName(QStringLiteral("actualSizeNote"));
        m_actualSizeNote->setWordWrap(true);
        m_actualSizeNote->hide();
        format->addWidget(m_actualSizeNote);
        connect(m_foldScaleGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
            if (checked)
                m_printManager.setFoldScale(static_cast<FoldScale>(id));
        });

        QVBoxLayout* fold = section(QStringLiteral("foldTypeSection"));
        fold->addWidget(heading(QStringLiteral("Fold Type"), fold->parentWidget()));
        auto* foldRow = new QHBoxLayout;
        foldRow->setSpacing(20);
        m_topFold = new FormatButton(QStringLiteral("Top Fold"), QStringLiteral("CardFoldTop"), column);
        m_sideFold = new FormatButton(QStringLiteral("Side Fold"), QStringLiteral("CardFoldSide"), column);
        // They show the fold the format implies; the card's own type decides
        // it when it prints, so they are shown read only.
        for (FormatButton* tile : {m_topFold, m_sideFold}) {
            tile->setReadOnly(true);
            foldRow->addWidget(tile);
        }
        foldRow->addStretch();
        fold->addLayout(foldRow);
        m_foldCaption = caption(QString(), column);
        fold->addWidget(m_foldCaption);
    }

    if (m_kind == PrintLayoutKind::labels) {
        QVBoxLayout* labels = section(QStringLiteral("labelSection"));
        labels->addWidget(heading(QStringLiteral("Label Layout"), labels->parentWidget()));
        auto* options = new QWidget(column);
        options->setObjectName(QStringLiteral("labelOptions"));
        auto* optionsLayout = new QVBoxLayout(options);
        optionsLayout->setContentsMargins(0, 10, 0, 10);
        optionsLayout->setSpacing(15);

        auto* grid = new QHBoxLayout;
        grid->setSpacing(24);
        // Adds one caption with its number box to the grid and hands the box back through `value`,
        // so that syncFromSettings can fill it in later.
        auto pair = [&](const QString& text, int width, QLabel*& value) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            auto* label = new QLabel(text, options);
            label->setFixedWidth(width);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value = gridValue(options);
            row->addWidget(label);
            row->addWidget(value);
            grid->addLayout(row);
        };
        pair(QStringLiteral("Row:"), 50, m_rowsValue);
        pair(QStringLiteral("Column:"), 60, m_columnsValue);
        grid->addStretch();
        optionsLayout->addLayout(grid);

        m_fillToEnd = new QCheckBox(QStringLiteral("Fill to End of Page"), options);
        connect(m_fillToEnd, &QCheckBox::toggled, this, [this](bool on) { m_printManager.setFillToEndOfPage(on); });
        optionsLayout->addWidget(m_fillToEnd);
        auto* explanation = caption(QStringLiteral("When enabled, labels will be tiled across the entire page.\n"
                                                   "When disabled, only one label will be printed at the top-left "
                                                   "corner."),
                                    options);
        explanation->setContentsMargins(0, 5, 0, 0);
        // Room for the two lines and a wrapped third in the narrow column.
        explanation->setMinimumHeight(explanation->fontMetrics().lineSpacing() * 3 + 5);
        optionsLayout->addWidget(explanation);
        labels->addWidget(options);
    }

    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), column);
    // In a dialog a push button is auto-default unless told otherwise, and with the focus on it
    // Enter would press Cancel instead of Print.
    m_cancelButton->setAutoDefault(false);
    m_printButton = new QPushButton(QStringLiteral("Print..."), column);
    m_printButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    buttons->addWidget(m_printButton);
    layout->addLayout(buttons);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(m_printButton, &QPushButton::clicked, this, [this] {
        // Does nothing while a preview is being made, the same rule refreshPreview applies by
        // disabling the button.
        if (m_onPrint && !m_isGeneratingPreview)
            m_onPrint();
    });
}

// Brings the controls to what the manager holds. The blockers matter: checking a button would
// otherwise fire its toggled handler and write the setting back to the manager in the middle of an
// update. The buttons still repaint, as only the signals to the handlers are held.
void PrintLayoutView::syncFromSettings()
{
    const PrintSettings settings = m_printManager.settings();
    if (m_paperGroup) {
        QSignalBlocker block(m_paperGroup);
        // Looks the button up by the enum's value, while radioSection numbered the buttons by
        // their position in PrintOptions::paperSizes(). The two must agree, or the wrong button is
        // checked or none is found; the same holds for the orientations below.
        m_paperGroup->button(static_cast<int>(settings.paperSize))->setChecked(true);
    }
    if (m_orientationGroup) {
        QSignalBlocker block(m_orientationGroup);
        m_orientationGroup->button(static_cast<int>(settings.paperOrientation))->setChecked(true);
    }
    if (m_singleFold) {
        m_singleFold->setSelected(settings.printFormat == PrintFormat::singleFold);
        m_quarterFold->setSelected(settings.printFormat == PrintFormat::quarterFold);
        m_topFold->setSelected(settings.foldType == FoldType::topFold);
        m_sideFold->setSelected(settings.foldType == FoldType::sideFold);
        m_foldCaption->setText(foldCaptionText(settings.printFormat));
        QSignalBlocker block(m_foldScaleGroup);
        m_foldScaleGroup->button(static_cast<int>(settings.foldScale))->setChecked(true);
        const QString note = actualSizeNote();
        m_actualSizeNote->setText(note);
        m_actualSizeNote->setAccessibleName(note);
        m_actualSizeNote->setVisible(!note.isEmpty());
    }
    if (m_rowsValue) {
        m_rowsValue->setText(QString::number(m_printManager.labelRows()));
        m_columnsValue->setText(QString::number(m_printManager.labelColumns()));
        QSignalBlocker block(m_fillToEnd);
        m_fillToEnd->setChecked(settings.fillToEndOfPage);
    }
}

// The warning that actual size does not fit the paper, or an empty string. It applies to a
// four-page card with actual size chosen.
QString PrintLayoutView::actualSizeNote() const
{
    const PrintSettings settings = m_printManager.settings();
    if (m_kind != PrintLayoutKind::multipage || m_pages.size() != 4 || settings.foldScale != FoldScale::actualSize)
        return {};
    const double scale =
        SheetComposer::actualSizeScale(settings.printFormat, settings.sheetSize(), PrintPages::sizesOf(m_pages));
    // Written as a negation so that a scale that is not a number gives no note either.
    if (!(scale < 1.0))
        return {};
    // Rounded down: a page at 96.8 % is not at 97 % of its size.
    const int percent = std::max(1, static_cast<int>(std::floor(scale * 100.0)));
    return QStringLiteral("The pages are larger than this paper allows at actual size: they will print at %1 %.")
        .arg(percent);
}

// The fold type goes with the format: top fold for a single fold, side fold for a quarter fold.
// These are two separate settings, so one click can start two previews; the generation number lets
// the second win.
void PrintLayoutView::selectPrintFormat(PrintFormat format)
{
    m_printManager.setPrintFormat(format);
    m_printManager.setFoldType(format == PrintFormat::singleFold ? FoldType::topFold : FoldType::sideFold);
}

void PrintLayoutView::selectFoldType(FoldType foldType)
{
    m_printManager.setFoldType(foldType);
}

void PrintLayoutView::calculateLabelLayout(QSizeF size)
{
    m_printManager.calculateLabelLayout(size);
}

void PrintLayoutView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing the view again later keeps the picture it has.
    if (!m_shownOnce) {
        m_shownOnce = true;
        refreshPreview();
    }
}

// Called on the main thread. It takes a snapshot of the settings, starts the drawing on the shared
// pool and returns at once; previewReady finishes the work. Without pages nothing starts and the
// panel goes on saying that there is no preview.
void PrintLayoutView::refreshPreview()
{
    if (m_pages.isEmpty())
        return;
    m_isGeneratingPreview = true;
    m_printButton->setEnabled(false);
    m_previewPanel->setState(true, m_previewImage);
    // Has to come before the grid is read below, or the preview would be drawn with the rows and
    // columns of the previous paper.
    if (m_kind == PrintLayoutKind::labels)
        calculateLabelLayout(m_pages.first().size);

    // Makes earlier requests out of date at once, even those still running; the finished handler
    // keeps this number to compare.
    const int generation = ++m_generation;
    const PrintSettings settings = m_printManager.settings();
    // Limits a count before it is narrowed to int: 0 becomes 1, and one above the composer's
    // maximum becomes that maximum.
    const auto stored = [](qint64 count) {
        return static_cast<int>(std::clamp<qint64>(count, 1, SheetComposer::maxLabelsPerSide));
    };
    const LabelGrid grid{stored(m_printManager.labelColumns()), stored(m_printManager.labelRows())};
    const double pixelsPerPoint = previewPixelsPerPoint(this);
    // A child of the view: if the view goes first, the watcher goes with it and the handler does
    // not run.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        previewReady(generation, watcher->result());
        watcher->deleteLater();
    });
    // Set after the connection, so a quick result cannot finish unnoticed. The lambda captures
    // copies and the shared source, not `this`, so the view may be destroyed while a worker is
    // still drawing.
    watcher->setFuture(QtConcurrent::run(&SharedWorkers::pool(), [source = m_previewSource, kind = m_kind, settings, grid, pixelsPerPoint] {
        return PrintPreview::generate(kind, source->pagesAt(pixelsPerPoint), settings, grid, pixelsPerPoint);
    }));
    emit previewStateChanged();
}

// Ends a request on the main thread. If requests 3 and 4 overlap and 3 finishes first, it returns
// early: Print stays disabled and the busy indicator stays up until 4 arrives.
void PrintLayoutView::previewReady(int generation, const QImage& image)
{
    // An earlier request that finishes late is not shown over a newer one.
    if (generation != m_generation)
        return;
    m_previewImage = image;
    m_isGeneratingPreview = false;
    // Enabled even when the image is null: a preview that gave no picture does not prevent
    // printing.
    m_printButton->setEnabled(true);
    m_previewPanel->setState(false, m_previewImage);
    emit previewStateChanged();
}

#include "moc_PrintLayoutView.cpp"
