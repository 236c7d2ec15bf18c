/*
 * Shows the update alert through the given function, ignoring the answer.
 */
#include "app/Updater.h"

Updater::Updater(AppAlerts::Ask ask) : m_ask(std::move(ask)) {}

void Updater::check()
{
    m_ask(nullptr, AppAlerts::checkForUpdates());
}
