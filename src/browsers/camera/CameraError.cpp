/*
 * Turns a camera failure into the sentence shown to the user; only set-up and capture failures
 * append their detail, and unknown falls through to the last line.
 */
#include "CameraError.h"

QString CameraError::errorDescription() const
{
    switch (kind) {
    case Kind::setupFailed: return QStringLiteral("Camera setup failed: ") + detail;
    case Kind::captureFailed: return QStringLiteral("Failed to capture photo: ") + detail;
    case Kind::noDeviceFound: return QStringLiteral("No camera device was found.");
    case Kind::permissionDenied: return QStringLiteral("Camera permission was denied.");
    case Kind::unknown: break;
    }
    return QStringLiteral("An unknown camera error occurred.");
}
