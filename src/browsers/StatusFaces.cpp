/*
 * Builds the widgets that stand in for a grid while it loads or after it failed, and switches a
 * stack between them. The faces are made once and kept in a Pair; showing one first sets its text
 * and then makes it current. The caller must have added both faces to the stack before showing
 * either.
 */
#include "browsers/StatusFaces.h"

#include "browsers/BrowserSymbols.h"
#include "browsers/SpinnerView.h"
#include "library/BackupService.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel* greyLabel(QWidget* parent, bool bold)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: gray;"));
    return label;
}

} // namespace

// The stretches above and below keep the content centred in height. The label is returned through
// text, which must not be null, and belongs to the face.
QWidget* StatusFaces::loading(QWidget* parent, QLabel** text, bool boldText)
{
    auto* face = new QWidget(parent);
    auto* layout = new QVBoxLayout(face);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(new SpinnerView(1.5, face), 0, Qt::AlignHCenter);
    *text = greyLabel(face, boldText);
    layout->addWidget(*text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return face;
}

QWidget* StatusFaces::error(QWidget* parent, const QString& title, QLabel** message)
{
    auto* face = new QWidget(parent);
    auto* layout = new QVBoxLayout(face);
    layout->setSpacing(16);
    layout->addStretch(1);
    auto* mark = new QLabel(face);
    mark->setPixmap(BrowserSymbols::pixmap(QStringLiteral("exclamationmark.triangle"), QSize(40, 40), Qt::red, 2.0));
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, face);
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
        heading->setAccessibleName(title);
        layout->addWidget(heading, 0, Qt::AlignHCenter);
    }
    *message = greyLabel(face, false);
    (*message)->setWordWrap(true);
    (*message)->setAlignment(Qt::AlignCenter);
    (*message)->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(*message);
    layout->addStretch(1);
    return face;
}

void StatusFaces::setText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setAccessibleName(text);
}

void StatusFaces::setLoadingText(QLabel* label, const BackupService* backup, const QString& loading)
{
    // A null backup counts as not downloading. The text is taken once per call, so a changing
    // count shows only when this is called again.
    const bool downloading = backup && backup->isDownloadingRequiredFiles();
    setText(label, downloading ? backup->downloadingText() : loading);
}

// The button's place is counted from the end because the title is optional: with one, the layout
// holds five items and the button goes in at 4, without one at 3. The cast relies on error() using
// a QVBoxLayout with its stretch last.
StatusFaces::Pair StatusFaces::make(QWidget* parent, const QString& errorTitle, bool boldLoadingText)
{
    Pair pair;
    pair.loading = loading(parent, &pair.loadingText, boldLoadingText);
    pair.error = error(parent, errorTitle, &pair.errorText);
    pair.retry = new QPushButton(QStringLiteral("Retry"), pair.error);
    pair.retry->setAccessibleName(QStringLiteral("Retry"));
    // Hidden explicitly, since a child widget otherwise appears together with its parent.
    pair.retry->hide();
    // Under the text, above the lower stretch.
    static_cast<QVBoxLayout*>(pair.error->layout())->insertWidget(pair.error->layout()->count() - 1, pair.retry, 0,
                                                                  Qt::AlignHCenter);
    return pair;
}

void StatusFaces::showLoading(QStackedWidget* faces, const Pair& pair, const BackupService* backup,
                              const QString& loading)
{
    setLoadingText(pair.loadingText, backup, loading);
    faces->setCurrentWidget(pair.loading);
}

void StatusFaces::showError(QStackedWidget* faces, const Pair& pair, const QString& message, bool offerRetry)
{
    // The text and the button are settled before the switch, so the face does not appear with an
    // earlier failure's message.
    setText(pair.errorText, message);
    if (pair.retry)
        pair.retry->setVisible(offerRetry);
    faces->setCurrentWidget(pair.error);
}
