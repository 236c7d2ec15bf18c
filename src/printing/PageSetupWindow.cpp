/*
 * Lets the user pick a paper size and an orientation, starting from the print manager's current
 * page setup. The controls are the only store of the pending choice: choice() reads them back
 * whenever it is needed, for the measures line as well as for OK. OK hands that choice to the
 * manager, announces it and then closes the window, while Cancel closes it without touching the
 * manager.
 */
#include "printing/PageSetupWindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The paper's own measures under its name, as it is sold.
QString paperMeasures(PaperSizeOption paper)
{
    // Every paper other than usLetterBorderless gets the metric text, so a further paper size
    // would need a case of its own here.
    return paper == PaperSizeOption::usLetterBorderless ? QStringLiteral("8.5 by 11 inches")
                                                        : QStringLiteral("210 by 297 millimetres");
}

} // namespace

PageSetupWindow::PageSetupWindow(PrintManager& printManager, QWidget* parent,
                                 std::optional<PaperOrientation> shownOrientation)
    : QDialog(parent), m_printManager(printManager)
{
    setWindowTitle(QStringLiteral("Page Setup"));
    setAccessibleName(QStringLiteral("Page Setup"));
    // Window-modal blocks just the parent's window; with no parent there is no such window, so the
    // whole application is blocked instead.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    m_paperSize = new QComboBox(this);
    m_paperSize->setAccessibleName(QStringLiteral("Paper Size"));
    // The enum's number travels with each entry as item data. Selecting and reading back both go
    // by that number, so the order and wording of the list can change freely.
    for (PaperSizeOption paper : PrintOptions::paperSizes())
        m_paperSize->addItem(PrintOptions::rawValue(paper), static_cast<int>(paper));
    auto* paperLabel = new QLabel(QStringLiteral("Paper Size:"), this);
    paperLabel->setBuddy(m_paperSize);
    form->addRow(paperLabel, m_paperSize);
    auto* measures = new QLabel(this);
    measures->setForegroundRole(QPalette::PlaceholderText);
    form->addRow(QString(), measures);

    auto* orientationRow = new QVBoxLayout;
    m_portrait = new QRadioButton(PrintOptions::rawValue(PaperOrientation::portrait), this);
    m_landscape = new QRadioButton(PrintOptions::rawValue(PaperOrientation::landscape), this);
    // The group is exclusive by default, so checking one button unchecks the other. choice()
    // depends on this, as it asks only the landscape button.
    auto* orientations = new QButtonGroup(this);
    orientations->addButton(m_portrait);
    orientations->addButton(m_landscape);
    orientationRow->addWidget(m_portrait);
    orientationRow->addWidget(m_landscape);
    form->addRow(new QLabel(QStringLiteral("Orientation:"), this), orientationRow);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    m_ok->setText(QStringLiteral("OK"));
    m_cancel->setText(QStringLiteral("Cancel"));
    m_ok->setDefault(true);
    layout->addWidget(buttons);

    PageSetup current = m_printManager.pageSetup();
    // Just the orientation is replaced; the paper still comes from the stored setup. With portrait
    // stored and landscape shown, the window opens on landscape, and OK then applies landscape.
    if (shownOrientation)
        current.orientation = *shownOrientation;
    m_paperSize->setCurrentIndex(m_paperSize->findData(static_cast<int>(current.paper)));
    (current.orientation == PaperOrientation::landscape ? m_landscape : m_portrait)->setChecked(true);
    auto showMeasures = [this, measures] {
        const PageSetup shown = choice();
        measures->setText(paperMeasures(shown.paper));
    };
    // Called once by hand, because the index was set before the connection below existed and its
    // signal went unheard.
    showMeasures();
    connect(m_paperSize, &QComboBox::currentIndexChanged, this, showMeasures);

    // The choice reaches printing only on OK; until then it is the window's.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Read once, so the manager and the listeners get the same value. It is applied before the
        // signal, so a slot that asks the manager already finds the new setup.
        const PageSetup chosenSetup = choice();
        m_printManager.applyPageSetup(chosenSetup);
        emit chosen(chosenSetup);
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

PageSetup PageSetupWindow::choice() const
{
    PageSetup chosen;
    chosen.paper = static_cast<PaperSizeOption>(m_paperSize->currentData().toInt());
    chosen.orientation = m_landscape->isChecked() ? PaperOrientation::landscape : PaperOrientation::portrait;
    return chosen;
}

#include "moc_PageSetupWindow.cpp"
