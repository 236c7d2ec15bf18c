#include "app/KeyboardStyle.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace {

const QLatin1String styleName("keyboardStyle");

class KeyboardProxyStyle : public QProxyStyle {
public:
    explicit KeyboardProxyStyle(const QString& base) : QProxyStyle(base) { setObjectName(styleName); }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation || hint == SH_UnderlineShortcut)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element != CE_PushButton)
            return;
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!button || !(button->features & QStyleOptionButton::DefaultButton)
            || !(button->state & State_HasFocus) || !(button->state & State_KeyboardFocusChange)
            || !(button->state & State_Enabled))
            return;
        const int ring = KeyboardStyle::defaultButtonRingWidth;
        const qreal inset = 1 + ring / 2.0;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), ring));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), 3, 3);
        painter->restore();
    }
};

// Marks each window as one whose focus the keyboard moves before it first
// paints; the style then draws the focused control's marks at once.
class FocusShown : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && !widget->testAttribute(Qt::WA_KeyboardFocusChange))
                widget->setAttribute(Qt::WA_KeyboardFocusChange);
        }
        return false;
    }
};

} // namespace

void KeyboardStyle::install()
{
    if (!qApp)
        return;
    if (QApplication::style()->objectName() != styleName)
        QApplication::setStyle(new KeyboardProxyStyle(QApplication::style()->name()));
    static const bool watching = [] {
        qApp->installEventFilter(new FocusShown(qApp));
        return true;
    }();
    Q_UNUSED(watching);
}
