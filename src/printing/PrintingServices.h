#pragma once

#include <QThreadPool>

#include <memory>

class PrintManager;
class SettingsStore;

// The composition root of printing: the one print manager of the run, whose
// settings every document window shares, and the pool on which pages are
// rendered for printing. The application makes one after the editing root
// and destroys it before; the pool is drained first.
class PrintingServices {
public:
    // Page Setup's choice is kept in `settings` (when given), which must
    // outlive the root.
    explicit PrintingServices(SettingsStore* settings = nullptr);
    ~PrintingServices();
    PrintingServices(const PrintingServices&) = delete;
    PrintingServices& operator=(const PrintingServices&) = delete;


    PrintManager& printManager() const { return *m_printManager; }
    // As many threads as the machine has cores: page rendering is pure work.
    QThreadPool& renderPool() { return m_renderPool; }

private:
    QThreadPool m_renderPool;
    std::unique_ptr<PrintManager> m_printManager;
};
