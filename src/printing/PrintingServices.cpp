#include "printing/PrintingServices.h"

#include "printing/PrintManager.h"

PrintingServices::PrintingServices() : m_printManager(std::make_unique<PrintManager>())
{
}

PrintingServices::~PrintingServices()
{
    m_renderPool.clear();
    m_renderPool.waitForDone();
    m_printManager.reset();
}

