#pragma once

#include "printing/PrintPage.h"
#include "printing/PrintRouting.h"

#include <QDialog>
#include <QList>

#include <functional>

class PrintLayoutView;
class PrintManager;

// The "Print Layout Options" sheet: a window-modal dialog over the document
// window with the options and preview of PrintLayoutView. "Print..." closes
// it and then, from the event loop, calls the completion once; "Cancel",
// Escape or closing the window close it without printing.
class PrintLayoutWindowController : public QDialog {
    Q_OBJECT
public:
    // The kind of layout follows the number of pages: two simple, four a
    // folded card, anything else labels.
    PrintLayoutWindowController(QList<PrintPage> pages, PrintManager& printManager,
                                std::function<void()> completionHandler, QWidget* parent = nullptr);

    PrintLayoutKind cardType() const { return m_cardType; }
    PrintLayoutView* view() const { return m_view; }

    void cancel();
    void confirmPrint();

private:
    QList<PrintPage> m_pages;
    PrintLayoutKind m_cardType;
    std::function<void()> m_completionHandler;
    PrintLayoutView* m_view = nullptr;
};
