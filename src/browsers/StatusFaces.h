#pragma once

#include <QString>

class BackupService;
class QLabel;
class QWidget;

// The faces a browser or picker shows in place of its grid while it loads
// or after it failed, alike in every window.
namespace StatusFaces {

// A spinner (1.5 times its small size) over a grey label, centred.
QWidget* loading(QWidget* parent, QLabel** text, bool boldText = true);
// The red warning symbol, a bold title when one is given, the grey message
// wrapped below.
QWidget* error(QWidget* parent, const QString& title, QLabel** message);
// A face's text and its accessible name, together.
void setText(QLabel* label, const QString& text);
// The loading face's text: the required files' download while it runs, else
// `loading`.
void setLoadingText(QLabel* label, const BackupService* backup, const QString& loading);

} // namespace StatusFaces
