#include "editor/EditorBottomBar.h"

#include "editor/EditorPages.h"

#include <QAccessible>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

QString percent(double zoom)
{
    return QStringLiteral("%1%").arg(qint64(std::trunc(zoom * 100)));
}

QToolButton* zoomButton(const QString& name, const QString& icon, const QString& fallback, const QString& tip)
{
    auto* button = new QToolButton;
    button->setIcon(QIcon::fromTheme(icon));
    if (button->icon().isNull())
        button->setText(fallback);
    button->setAccessibleName(name);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

QSize ElidingLabel::minimumSizeHint() const
{
    // Room for the first letter and the ellipsis at least.
    QSize least = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    const int shortest = fontMetrics().horizontalAdvance(text().left(1) + QStringLiteral("…")) + margins.left()
                         + margins.right();
    least.setWidth(std::min(least.width(), shortest));
    return least;
}

bool ElidingLabel::showsWholeText() const
{
    return fontMetrics().horizontalAdvance(text()) <= contentsRect().width();
}

void ElidingLabel::paintEvent(QPaintEvent*)
{
    const QRect room = contentsRect();
    const bool whole = showsWholeText();
    const QString shown = whole ? text() : fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    const QString tip = whole ? QString() : text();
    if (toolTip() != tip)
        setToolTip(tip);
    QPainter painter(this);
    style()->drawItemText(&painter, room, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}

EditorBottomBar::EditorBottomBar(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);

    m_status = new ElidingLabel(this);
    QFont small = m_status->font();
    small.setPixelSize(12);
    m_status->setFont(small);
    m_status->setForegroundRole(QPalette::PlaceholderText);
    m_status->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status);

    // Where the selection's position and size are read out while sites are
    // selected; the read-out itself fills it.
    m_selectionStats = new QWidget(this);
    m_selectionStats->setFixedHeight(16);
    m_selectionStats->setAccessibleName(QStringLiteral("Selection Statistics"));
    m_selectionStats->hide();
    layout->addWidget(m_selectionStats);
    layout->addStretch(1);

    // On Linux the accessibility bridge names a combo box by its current
    // text; the box around it carries the selector's name for screen readers.
    auto* pickerBox = new QWidget(this);
    pickerBox->setAccessibleName(QStringLiteral("Zoom Level Selector"));
    auto* pickerLayout = new QHBoxLayout(pickerBox);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    m_picker = new QComboBox(pickerBox);
    m_picker->setFixedWidth(80);
    m_picker->setAccessibleName(QStringLiteral("Zoom Level Selector"));
    m_picker->setToolTip(QStringLiteral("Select a predefined zoom level"));
    for (int level : EditorZoom::levels)
        m_picker->addItem(QStringLiteral("%1%").arg(level), level / 100.0);
    // A zoom between the rows (a fit, a step of the slider) selects none and
    // shows its percentage in the box, written as a row is.
    QPalette text = m_picker->palette();
    text.setColor(QPalette::PlaceholderText, text.color(QPalette::ButtonText));
    m_picker->setPalette(text);
    pickerLayout->addWidget(m_picker);
    layout->addWidget(pickerBox);
    connect(m_picker, &QComboBox::activated, this, [this](int row) {
        if (row < 0)
            return;
        const double tag = EditorZoom::levels[size_t(row)] / 100.0;
        m_pickerTag = tag;
        if (std::abs(m_zoom - tag) > 0.001)
            emit zoomRequested(tag);
    });

    auto* controls = new QWidget(this);
    auto* controlsLayout = new QHBoxLayout(controls);
    controlsLayout->setContentsMargins(6, 2, 6, 2);
    controlsLayout->setSpacing(8);
    m_zoomOut = zoomButton(QStringLiteral("Zoom Out"), QStringLiteral("zoom-out"), QStringLiteral("−"),
                           QStringLiteral("Decrease canvas zoom level"));
    m_zoomIn = zoomButton(QStringLiteral("Zoom In"), QStringLiteral("zoom-in"), QStringLiteral("+"),
                          QStringLiteral("Increase canvas zoom level"));
    connect(m_zoomOut, &QToolButton::clicked, this, [this] {
        if (m_actions.zoomOut)
            m_actions.zoomOut();
    });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] {
        if (m_actions.zoomIn)
            m_actions.zoomIn();
    });
    m_slider = new QSlider(Qt::Horizontal, controls);
    m_slider->setRange(int(EditorZoom::stepMinimum * 100), int(EditorZoom::stepMaximum * 100));
    m_slider->setFixedWidth(150);
    m_slider->setValue(100);
    m_slider->setAccessibleName(QStringLiteral("Zoom Slider"));
    // Keys and assistive technology step it as the zoom buttons do.
    m_slider->setSingleStep(int(EditorZoom::step * 100));
    m_slider->setPageStep(int(EditorZoom::step * 100));
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { emit zoomRequested(value / 100.0); });
    m_percentage = new QLabel(percent(1.0), controls);
    m_percentage->setFixedWidth(40);
    m_percentage->setAlignment(Qt::AlignCenter);
    m_percentage->setForegroundRole(QPalette::PlaceholderText);
    QFont smaller = m_percentage->font();
    smaller.setPixelSize(11);
    m_percentage->setFont(smaller);
    controlsLayout->addWidget(m_zoomOut);
    controlsLayout->addWidget(m_slider);
    controlsLayout->addWidget(m_percentage);
    controlsLayout->addWidget(m_zoomIn);
    layout->addWidget(controls);

    showPickerTag();
    refreshStatus();
}

void EditorBottomBar::setZoom(double zoom)
{
    m_zoom = zoom;
    {
        // Shown, not asked for: a zoom beyond the slider's range must not be
        // clamped by the slider answering it.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(int(std::lround(std::clamp(zoom, EditorZoom::stepMinimum, EditorZoom::stepMaximum) * 100)));
    }
    m_percentage->setText(percent(zoom));
    const std::optional<int> row = EditorZoom::pickerRow(zoom);
    m_pickerTag = row ? std::optional<double>(EditorZoom::levels[size_t(*row)] / 100.0) : std::nullopt;
    showPickerTag();
}

void EditorBottomBar::setPickerTag(std::optional<double> tag)
{
    m_pickerTag = tag;
    showPickerTag();
}

void EditorBottomBar::showPickerTag()
{
    int row = -1;
    if (m_pickerTag) {
        for (size_t i = 0; i < EditorZoom::levels.size(); ++i) {
            if (EditorZoom::levels[i] / 100.0 == *m_pickerTag)
                row = int(i);
        }
    }
    // Only a choice from the list asks for a zoom (`activated`); the box's
    // other signals tell the list's selected entry to follow what is shown.
    const QString shownBefore = row < 0 ? m_picker->placeholderText() : QString();
    const int rowBefore = m_picker->currentIndex();
    m_picker->setPlaceholderText(percent(m_zoom));
    m_picker->setCurrentIndex(row);
    // A zoom between the entries changes what the box shows without changing
    // its choice; a screen reader is told as for a new choice.
    if (row < 0 && rowBefore < 0 && shownBefore != m_picker->placeholderText()) {
        QAccessibleValueChangeEvent changed(m_picker, m_picker->placeholderText());
        QAccessible::updateAccessibility(&changed);
    }
}

void EditorBottomBar::setShowsSelectionStats(bool shows)
{
    m_showsSelectionStats = shows;
    m_status->setVisible(!shows);
    m_selectionStats->setVisible(shows);
}

void EditorBottomBar::refreshStatus()
{
    m_status->setText(m_actions.pageStats ? m_actions.pageStats() : QString());
}

void EditorBottomBar::setSelectionStatsRow(QWidget* row)
{
    row->setParent(this);
    delete layout()->replaceWidget(m_selectionStats, row);
    delete m_selectionStats;
    m_selectionStats = row;
    row->setVisible(m_showsSelectionStats);
}

#include "moc_EditorBottomBar.cpp"
