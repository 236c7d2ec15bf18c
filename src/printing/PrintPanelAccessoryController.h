#pragma once

#include "printing/PrintManager.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

class PrintOptionsView;

// An accessory for a print dialog: the print options form and a summary of
// its choices. Nothing attaches it to the print dialog yet; it is complete
// so that one can.
class PrintPanelAccessoryController : public QWidget {
    Q_OBJECT
public:
    explicit PrintPanelAccessoryController(QWidget* parent = nullptr);

    PrintManager* printManager() const { return m_printManager; }
    // Builds the form on first use; without a print manager the accessory
    // stays empty.
    void setPrintManager(PrintManager* printManager);
    PrintOptionsView* hostingView() const { return m_hostingView; }

    // Name and description pairs: "Paper Size:", "Print Format:", "Fold
    // Type:" with the settings' texts; without a print manager a name-only and
    // a description-only entry saying the settings are loading.
    QList<QPair<QString, QString>> summaryItems() const;

signals:
    // The summary may read differently: a setting of the print manager changed.
    void changed();

private:
    QPointer<PrintManager> m_printManager;
    PrintOptionsView* m_hostingView = nullptr;
};
