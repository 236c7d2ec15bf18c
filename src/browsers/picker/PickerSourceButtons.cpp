/*
 * Builds a titled push button whose icon, when there is one, takes the button's own text colour
 * and pixel ratio.
 */
#include "browsers/picker/PickerSourceButtons.h"

#include "browsers/BrowserSymbols.h"

#include <QPushButton>

QPushButton* makePickerSourceButton(const QString& title, const QString& symbol, const QString& accessibleName,
                                    const QString& toolTip)
{
    auto* button = new QPushButton(title);
    const QPixmap icon = BrowserSymbols::pixmap(symbol, QSize(16, 16), button->palette().color(QPalette::ButtonText),
                                                button->devicePixelRatioF());
    // With a null pixmap the button shows its title alone.
    if (!icon.isNull())
        button->setIcon(QIcon(icon));
    button->setAccessibleName(accessibleName);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    return button;
}
