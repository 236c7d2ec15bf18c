#include "app/WindowManager.h"

#include "platform/DiagnosticLog.h"
#include "platform/NotificationCenter.h"

WindowManager::WindowManager(NotificationCenter& center, QObject* parent) : QObject(parent), m_center(center) {}

void WindowManager::request(const QString& operation)
{
    DiagnosticLog::line(QStringLiteral("🪟 WindowManager: ") + operation + QStringLiteral(" (no such window yet)"));
    emit requested(operation);
}

void WindowManager::showWelcomeScreen(bool force)
{
    request(force ? QStringLiteral("showWelcomeScreen(force)") : QStringLiteral("showWelcomeScreen"));
}

void WindowManager::openGraphicsPicker()
{
    request(QStringLiteral("openGraphicsPicker"));
}

void WindowManager::openShapesPicker()
{
    request(QStringLiteral("openShapesPicker"));
}

void WindowManager::openFramesPicker()
{
    request(QStringLiteral("openFramesPicker"));
}

void WindowManager::designBrowserDidClose()
{
    // No design browser is held yet, so there is nothing to close.
}

void WindowManager::designCreatorDidClose()
{
}
