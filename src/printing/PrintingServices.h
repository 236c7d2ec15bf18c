#pragma once

#include <QPageLayout>
#include <QThreadPool>

#include <memory>

class PrintManager;

// The composition root of printing: the one print manager of the run, whose
// settings every document window shares, and the pool on which pages are
// rendered for printing. The application makes one after the editing root
// and destroys it before; the pool is drained first.
class PrintingServices {
public:
    PrintingServices();
    ~PrintingServices();
    PrintingServices(const PrintingServices&) = delete;
    PrintingServices& operator=(const PrintingServices&) = delete;


    PrintManager& printManager() const { return *m_printManager; }
    // As many threads as the machine has cores: page rendering is pure work.
    QThreadPool& renderPool() { return m_renderPool; }
    // The page layout Page Setup edits, kept for the run (the platform's one
    // shared print info). Its paper and orientation reach printing through
    // the print manager (PrintManager::applyPageSetup).
    QPageLayout& sharedPageLayout() { return m_sharedPageLayout; }

private:
    QThreadPool m_renderPool;
    std::unique_ptr<PrintManager> m_printManager;
    QPageLayout m_sharedPageLayout{QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()};
};
