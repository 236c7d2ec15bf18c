#pragma once

#include <QString>

class QPushButton;

// The button of a picker source's top bar: title and symbol, with the name
// assistive tools read and its tooltip.
QPushButton* makePickerSourceButton(const QString& title, const QString& symbol, const QString& accessibleName,
                                    const QString& toolTip);
