/*
 * Builds a form for paper size, print format and fold type that keeps no values of its own. A
 * user's choice goes to the PrintManager, whose settingsChanged brings it back through sync() to
 * the controls, so changes made elsewhere show here too. The view also passes paper size changes
 * on to a running print operation for as long as it exists. It holds the manager by reference, so
 * the manager must outlive it.
 */
#include "printing/PrintOptionsView.h"

#include "printing/FormatButton.h"
#include "printing/PrintManager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // One fixed width for each caption lines up the controls of the three rows.
    label->setFixedWidth(130);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

PrintOptionsView::PrintOptionsView(PrintManager& printManager, QWidget* parent)
    : QWidget(parent), m_printManager(printManager)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(25);

    auto* paperRow = new QHBoxLayout;
    paperRow->addWidget(rowLabel(QStringLiteral("Paper Size:"), this));
    m_paperSize = new QComboBox(this);
    m_paperSize->setAccessibleName(QStringLiteral("Paper Size"));
    m_paperSize->setFixedWidth(170);
    for (PaperSizeOption paper : PrintOptions::paperSizes())
        m_paperSize->addItem(PrintOptions::rawValue(paper));
    paperRow->addWidget(m_paperSize);
    paperRow->addStretch();
    layout->addLayout(paperRow);
    // activated comes from the user's choice and not from setCurrentIndex(), so sync() does not
    // write the setting again. The index is looked up in the same list that filled the box, so
    // both must keep one order.
    connect(m_paperSize, &QComboBox::activated, this, [this](int index) {
        m_printManager.setPaperSize(PrintOptions::paperSizes().at(index));
    });
    // Whoever changes the paper size, the running print operation follows.
    connect(&m_printManager, &PrintManager::paperSizeChanged, this,
            [this] { m_printManager.applyPaperSizeChange(); });

    // Takes the button members by reference in order to fill them in. Both tiles must exist before
    // they are made partners, since each is told of the other.
    auto tileRow = [&](const QString& label, FormatButton*& first, FormatButton*& second, const QString& firstLabel,
                       const QString& firstImage, const QString& secondLabel, const QString& secondImage) {
        auto* row = new QHBoxLayout;
        row->setSpacing(20);
        row->addWidget(rowLabel(label, this));
        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(20);
        tiles->setContentsMargins(10, 0, 0, 0);
        first = new FormatButton(firstLabel, firstImage, this);
        second = new FormatButton(secondLabel, secondImage, this);
        first->setPartner(second);
        second->setPartner(first);
        tiles->addWidget(first);
        tiles->addWidget(second);
        row->addLayout(tiles);
        row->addStretch();
        layout->addLayout(row);
    };
    tileRow(QStringLiteral("Print Format:"), m_singleFold, m_quarterFold, QStringLiteral("Single Fold"),
            QStringLiteral("CardFoldSingle"), QStringLiteral("Quarter Fold"), QStringLiteral("CardFoldQuarter"));
    tileRow(QStringLiteral("Fold Type:"), m_topFold, m_sideFold, QStringLiteral("Top Fold"),
            QStringLiteral("CardFoldTop"), QStringLiteral("Side Fold"), QStringLiteral("CardFoldSide"));
    // The click handlers here write the setting and mark no tile; sync() does that once the
    // manager announces the change. Clicking the format already in force announces nothing, so
    // sync() does not run.
    connect(m_singleFold, &QAbstractButton::clicked, this,
            [this] { m_printManager.setPrintFormat(PrintFormat::singleFold); });
    connect(m_quarterFold, &QAbstractButton::clicked, this,
            [this] { m_printManager.setPrintFormat(PrintFormat::quarterFold); });
    connect(m_topFold, &QAbstractButton::clicked, this, [this] { m_printManager.setFoldType(FoldType::topFold); });
    connect(m_sideFold, &QAbstractButton::clicked, this, [this] { m_printManager.setFoldType(FoldType::sideFold); });

    connect(&m_printManager, &PrintManager::settingsChanged, this, &PrintOptionsView::sync);
    // settingsChanged comes only with a change, so the controls need this first call to show the
    // present settings.
    sync();
}

void PrintOptionsView::sync()
{
    // Uses the enum's number as the row, so PaperSizeOption must count from 0 in the order of
    // PrintOptions::paperSizes(); otherwise the box would show a different paper from the one set.
    m_paperSize->setCurrentIndex(static_cast<int>(m_printManager.paperSize()));
    m_singleFold->setSelected(m_printManager.printFormat() == PrintFormat::singleFold);
    m_quarterFold->setSelected(m_printManager.printFormat() == PrintFormat::quarterFold);
    m_topFold->setSelected(m_printManager.foldType() == FoldType::topFold);
    m_sideFold->setSelected(m_printManager.foldType() == FoldType::sideFold);
}

#include "moc_PrintOptionsView.cpp"
