#pragma once

// Qt's own print dialog driven as a user drives it, offscreen: "Properties"
// opens the printer properties (a dialog of its own, run modally), where the
// paper size and orientation are chosen and OK pressed; then the file name of
// "Print to File (PDF)" is typed and "Print" pressed. The dialog keeps its
// controls' object names from release to release; a helper that cannot find
// one says which.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTest>
#include <QTimer>

#include <optional>

namespace printdialog {

// The OK (Print) button of `dialog`'s own button box, not of a dialog inside it.
inline QPushButton* okButtonOf(QDialog& dialog)
{
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>()) {
        if (box->window() == &dialog)
            return box->button(QDialogButtonBox::Ok);
    }
    return nullptr;
}

// How an orientation button is chosen: clicked with the mouse, or checked
// as a screen reader's "Toggle" (or a program) checks it, without a click.
enum class Choose { click, toggle };

// Properties, then the paper (by its name as the list shows it: "A4",
// "Letter / ANSI A") and the orientation, then OK. Empty when done, else what
// could not be found.
inline QString chooseInProperties(QPrintDialog& dialog, const std::optional<QString>& paper,
                                  std::optional<QPageLayout::Orientation> orientation, Choose how = Choose::click)
{
    auto* properties = dialog.findChild<QPushButton*>(QStringLiteral("properties"));
    if (!properties || !properties->isVisible() || !properties->isEnabled())
        return QStringLiteral("no Properties button");
    QString problem = QStringLiteral("the properties dialog did not open");
    // The properties dialog runs its own event loop: it is answered from it.
    QTimer::singleShot(0, &dialog, [&] {
        QDialog* shown = nullptr;
        for (QDialog* candidate : dialog.findChildren<QDialog*>()) {
            if (candidate != &dialog && candidate->isVisible())
                shown = candidate;
        }
        if (!shown)
            return;
        problem.clear();
        if (paper) {
            auto* sizes = shown->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
            const int at = sizes ? sizes->findText(*paper) : -1;
            if (at < 0)
                problem = QStringLiteral("no paper \"%1\" in the properties").arg(*paper);
            else
                sizes->setCurrentIndex(at);
        }
        if (orientation) {
            const QString name =
                *orientation == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
            auto* radio = shown->findChild<QRadioButton*>(name);
            if (!radio)
                problem = QStringLiteral("no %1 button in the properties").arg(name);
            else if (how == Choose::toggle)
                radio->setChecked(true);
            else // on its round button: the row is wider than its label
                QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        }
        QPushButton* ok = okButtonOf(*shown);
        if (ok)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            shown->reject();
    });
    QTest::mouseClick(properties, Qt::LeftButton);
    return problem;
}

// "Print to File (PDF)" (the dialog's last printer) into `path`. Chosen
// before the properties: another printer chosen throws them away.
inline QString printToFile(QPrintDialog& dialog, const QString& path)
{
    auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
    auto* fileName = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!printers || !fileName)
        return QStringLiteral("no printer list or file name");
    if (printers->currentIndex() != printers->count() - 1)
        printers->setCurrentIndex(printers->count() - 1);
    fileName->setText(path);
    return {};
}

inline QString pressPrint(QPrintDialog& dialog)
{
    QPushButton* print = okButtonOf(dialog);
    if (!print)
        return QStringLiteral("no Print button");
    QTest::mouseClick(print, Qt::LeftButton);
    return {};
}

} // namespace printdialog
