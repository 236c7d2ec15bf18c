/*
 * Asks the web service for its hello from a repeating timer, announcing each request just before
 * it is sent.
 */
#include "app/NetworkMonitorService.h"

#include "library/SOAPService.h"

NetworkMonitorService::NetworkMonitorService(SOAPService& soap, QObject* parent) : QObject(parent), m_soap(soap) {}

void NetworkMonitorService::startMonitoring()
{
    // A restart drops the old timer first, so two never tick together.
    delete m_timer;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_interval);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The answer and any failure are dropped; the future keeps itself.
        check();
    });
    m_timer->start();
}

QFuture<bool> NetworkMonitorService::check()
{
    emit checkSent();
    return m_soap.helloWorld();
}

#include "moc_NetworkMonitorService.cpp"
