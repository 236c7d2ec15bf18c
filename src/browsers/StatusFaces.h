#pragma once

#include <QString>

class BackupService;
class QLabel;
class QPushButton;
class QStackedWidget;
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
// The loading face's text: the required files' download with its count while
// it runs, else `loading`.
void setLoadingText(QLabel* label, const BackupService* backup, const QString& loading);

// A view's loading and error faces with their texts; the view adds them to
// its stack of faces in its own order.
struct Pair {
    QWidget* loading = nullptr;
    QLabel* loadingText = nullptr;
    QWidget* error = nullptr;
    QLabel* errorText = nullptr;
    // Under the error's text: "Retry", shown only when showError offers it.
    QPushButton* retry = nullptr;
};
Pair make(QWidget* parent, const QString& errorTitle, bool boldLoadingText = true);
// The loading face shown in `faces`, its text set as setLoadingText does.
void showLoading(QStackedWidget* faces, const Pair& pair, const BackupService* backup, const QString& loading);
// The error face shown in `faces` with `message`.
// The error face shown in `faces` with `message`; its "Retry" shown when `offerRetry`.
void showError(QStackedWidget* faces, const Pair& pair, const QString& message, bool offerRetry = false);

} // namespace StatusFaces
