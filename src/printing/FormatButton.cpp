/*
 * Draws a picture tile with a caption as a button and tells assistive tools that it behaves like a
 * radio button. The selected, read-only and enabled states all meet in look(), which turns them
 * into opacities, outline and caption colour for paintEvent. A click or an arrow key only ends in
 * click(): nothing here changes the selection, so the owner must answer the signal with
 * setSelected on the tiles concerned. The accessible interface keeps no state and reads the button
 * at each query.
 */
#include "printing/FormatButton.h"

#include <QKeyEvent>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace {
constexpr int captionGap = 8;

// A tile is one of two choices: a screen reader hears it as a radio button,
// checked while it is the choice.
class FormatButtonAccessible : public QAccessibleWidget {
public:
    explicit FormatButtonAccessible(FormatButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    // The cast holds because the factory below makes this interface for a FormatButton only.
    FormatButton* button() const { return static_cast<FormatButton*>(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isSelected();
        state.readOnly = button()->isReadOnly();
        // A read-only tile shows what another choice implies and is drawn
        // dimmed, under a caption saying it does not apply: it reads as greyed.
        state.disabled = state.disabled || button()->isReadOnly();
        return state;
    }

    // Press and toggle are offered under the same conditions that doAction checks, so no listed
    // action is refused there.
    QStringList actionNames() const override
    {
        if (button()->isReadOnly() || !button()->isEnabled())
            return QAccessibleWidget::actionNames();
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        // The read-only test is needed here because click() itself refuses only a disabled button;
        // without it a screen reader could press a tile the mouse cannot.
        if ((name == pressAction() || name == toggleAction()) && !button()->isReadOnly() && button()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Qt asks with the class name of the object and then of its bases; null leaves the object to the
// other factories.
QAccessibleInterface* formatButtonAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("FormatButton") && object && object->isWidgetType())
        return new FormatButtonAccessible(static_cast<FormatButton*>(object));
    return nullptr;
}

} // namespace

FormatButton::FormatButton(const QString& label, const QString& imageName, QWidget* parent)
    : QAbstractButton(parent), m_imageName(imageName)
{
    // A static initialiser runs once, so the factory is installed with the first button and not
    // again for each later one.
    static const bool accessible = [] {
        QAccessible::installFactory(formatButtonAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont caption = font();
    caption.setPointSizeF(captionPoints);
    setFont(caption);
}

// Returns early on an unchanged value, so an owner may set every tile of a group and only those
// that changed repaint and are announced.
void FormatButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    // The event's state marks which flag changed, not its new value: checked is true here on
    // deselection too, and the reader then asks state().
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QString FormatButton::imagePath(const QString& imageName)
{
    // An empty name would otherwise be looked up as a file called just ".svg".
    if (imageName.isEmpty())
        return {};
    const QString path = QStringLiteral(":/printing/images/%1.svg").arg(imageName);
    return QFile::exists(path) ? path : QString();
}

QString FormatButton::shownImagePath() const
{
    const QString own = imagePath(m_imageName);
    return own.isEmpty() ? QStringLiteral(":/printing/images/doc.svg") : own;
}

void FormatButton::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
    setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    if (readOnly)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(Qt::PointingHandCursor);
    setAccessibleDescription(readOnly ? QStringLiteral("Read only") : QString());
    update();
}

FormatButton::Look FormatButton::look() const
{
    const bool enabled = isEnabled();
    // Read-only is decided before enabled, so a disabled read-only tile keeps its blue caption if
    // selected and loses only the outline.
    if (m_readOnly) {
        // No grey tile to press; the choice in blue, the other dimmed.
        const QColor caption = m_selected ? blue() : palette().color(QPalette::Active, QPalette::PlaceholderText);
        return {0.0, m_selected ? 1.0 : 0.4, enabled && m_selected, caption};
    }
    QColor caption = palette().color(QPalette::Active, QPalette::WindowText);
    if (!enabled)
        caption = palette().color(QPalette::Active, QPalette::PlaceholderText);
    else if (m_selected)
        caption = blue();
    return {enabled ? 0.2 : 0.1, enabled ? 1.0 : 0.5, enabled && m_selected, caption};
}

QSize FormatButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // The extra 2 leaves one pixel around the tile for the focus ring. A caption 70 wide gives a
    // width of 74; one 40 wide gives 62, the tile's own need.
    return {qMax(tileSize + 2, textWidth + 4), tileSize + 2 + captionGap + fontMetrics().height()};
}

QRectF FormatButton::tileRect() const
{
    // Integer division keeps the tile on whole pixels: a width of 75 puts its left edge at 7, not
    // 7.5.
    return QRectF((width() - tileSize) / 2, 1, tileSize, tileSize);
}

void FormatButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // An arrow held with a modifier, or with no partner able to take it, goes on to the base
    // class. The partner is a guarded pointer, null once that tile is destroyed.
    if (arrow && event->modifiers() == Qt::NoModifier && m_partner && !m_readOnly && !m_partner->isReadOnly()
        && m_partner->isEnabled()) {
        m_partner->setFocus(Qt::TabFocusReason);
        m_partner->click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void FormatButton::paintEvent(QPaintEvent*)
{
    const Look shown = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileRect();
    QPainterPath rounded;
    rounded.addRoundedRect(tile, cornerRadius, cornerRadius);

    painter.setOpacity(shown.groundOpacity);
    painter.fillPath(rounded, grey());

    painter.setOpacity(shown.pictureOpacity);
    QSvgRenderer picture(shownImagePath());
    // A picture without a usable size of its own is drawn square; otherwise its proportions are
    // kept, so 100 × 50 becomes 45 × 22.5, centred in the tile.
    QSizeF fitted = picture.defaultSize().isValid() ? QSizeF(picture.defaultSize()) : QSizeF(pictureSize, pictureSize);
    fitted.scale(pictureSize, pictureSize, Qt::KeepAspectRatio);
    picture.render(&painter, QRectF(tile.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted));

    // Opacity stays set on the painter, so without this the outline and caption would be dimmed
    // like the picture.
    painter.setOpacity(1.0);
    if (shown.outline) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(blue(), 1.0));
        // Half a pixel inward, the one-wide pen covers whole pixels inside the tile's edge.
        painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    }

    painter.setPen(shown.captionColor);
    const QRectF caption(0, tile.bottom() + captionGap, width(), fontMetrics().height() + 2);
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, text());
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRoundedRect(tile.adjusted(-1, -1, 1, 1), cornerRadius + 1, cornerRadius + 1);
    }
}

#include "moc_FormatButton.cpp"
