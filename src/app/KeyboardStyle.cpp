#include "app/KeyboardStyle.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace {

const QLatin1String styleName("keyboardStyle");

// A PNG of Qt's own resources, read as the PNG it is. Read by name alone (as
// QIcon::addFile does), its format would be asked of every image format
// plugin first, loading each of them for good for an arrow of a few pixels.
QPixmap readPng(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// The arrow of a toolbar's button for the items that do not fit, in the
// sizes Qt's own style draws it.
QIcon toolbarExtensionIcon(bool vertical, bool rightToLeft)
{
    const QString folder = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");
    const QString name = vertical ? QStringLiteral("toolbar-ext-v-%1.png")
                         : rightToLeft ? QStringLiteral("toolbar-ext-h-rtl-%1.png")
                                       : QStringLiteral("toolbar-ext-h-%1.png");
    QIcon icon;
    for (const int size : {8, 16, 32})
        icon.addPixmap(readPng(folder + name.arg(vertical ? size * 5 / 8 : size)));
    return icon;
}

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

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton) {
            const bool rightToLeft =
                option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
            return toolbarExtensionIcon(which == SP_ToolBarVerticalExtensionButton, rightToLeft);
        }
        return QProxyStyle::standardIcon(which, option, widget);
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
