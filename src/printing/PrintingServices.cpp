/*
 * Sets up the print manager and, on destruction, drops queued renders and waits out running ones
 * before the manager goes.
 */
#include "printing/PrintingServices.h"

#include "printing/PrintManager.h"

PrintingServices::PrintingServices(SettingsStore* settings) : m_printManager(std::make_unique<PrintManager>())
{
    if (settings)
        m_printManager->keepPageSetupIn(*settings);
}

PrintingServices::~PrintingServices()
{
    m_renderPool.clear();
    m_renderPool.waitForDone();
    m_printManager.reset();
}

