/*
 * Hosts the options form for whichever print manager is set and turns that manager's settings into
 * summary text. Setting a manager replaces the form and the signal connection together, and the
 * manager's settingsChanged is passed on as changed, the cue to read summaryItems again.
 */
#include "printing/PrintPanelAccessoryController.h"

#include "printing/PrintManager.h"
#include "printing/PrintOptionsView.h"

#include <QVBoxLayout>

PrintPanelAccessoryController::PrintPanelAccessoryController(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(500, 250);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void PrintPanelAccessoryController::setPrintManager(PrintManager* printManager)
{
    if (m_printManager == printManager)
        return;
    // Without this the former manager would go on raising changed for settings the summary no
    // longer shows.
    if (m_printManager)
        disconnect(m_printManager, nullptr, this, nullptr);
    // The form is bound to one manager by reference, so a new manager needs a new form.
    delete m_hostingView;
    m_hostingView = nullptr;
    m_printManager = printManager;
    if (!printManager)
        return;
    m_hostingView = new PrintOptionsView(*printManager, this);
    layout()->addWidget(m_hostingView);
    layout()->setAlignment(m_hostingView, Qt::AlignCenter);
    connect(printManager, &PrintManager::settingsChanged, this, &PrintPanelAccessoryController::changed);
}

QList<QPair<QString, QString>> PrintPanelAccessoryController::summaryItems() const
{
    if (!m_printManager)
        return {{QStringLiteral("Custom Print Options"), QString()}, {QString(), QStringLiteral("Loading settings...")}};
    return {
        {QStringLiteral("Paper Size:"), PrintOptions::rawValue(m_printManager->paperSize())},
        {QStringLiteral("Print Format:"), PrintOptions::rawValue(m_printManager->printFormat())},
        {QStringLiteral("Fold Type:"), PrintOptions::rawValue(m_printManager->foldType())},
    };
}

#include "moc_PrintPanelAccessoryController.cpp"
