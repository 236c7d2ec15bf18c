#include "browsers/camera/CameraManager.h"

CameraManager::CameraManager(QObject* parent) : QObject(parent) {}

CameraManager::~CameraManager() = default;

void CameraManager::setErrorMessage(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged(m_errorMessage);
}

void CameraManager::openCamera()
{
    if (m_active)
        return;
    setErrorMessage(QStringLiteral("No camera available"));
}

void CameraManager::closeCamera()
{
    if (!m_active)
        return;
    m_active = false;
    emit isCameraActiveChanged(false);
}

void CameraManager::capturePhoto()
{
    // Nothing runs, so there is nothing to capture.
}
