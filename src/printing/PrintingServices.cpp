#include "printing/PrintingServices.h"

#include "printing/PrintManager.h"

#include <QtGlobal>

namespace {
PrintingServices* currentRoot = nullptr;
}

PrintingServices::PrintingServices() : m_printManager(std::make_unique<PrintManager>())
{
    if (currentRoot)
        qFatal("PrintingServices: a second root in one process");
    currentRoot = this;
}

PrintingServices::~PrintingServices()
{
    m_renderPool.clear();
    m_renderPool.waitForDone();
    m_printManager.reset();
    currentRoot = nullptr;
}

PrintingServices& PrintingServices::instance()
{
    if (!currentRoot)
        qFatal("PrintingServices: no root; the application makes one at start-up");
    return *currentRoot;
}

PrintingServices* PrintingServices::current()
{
    return currentRoot;
}
