#pragma once

#include <QString>

// A failure of the picker's camera, with the text the picker shows.
struct CameraError {
    enum class Kind { setupFailed, captureFailed, noDeviceFound, permissionDenied, unknown };
    Kind kind = Kind::unknown;
    QString detail; // setupFailed, captureFailed

    static CameraError setupFailed(const QString& detail) { return {Kind::setupFailed, detail}; }
    static CameraError captureFailed(const QString& detail) { return {Kind::captureFailed, detail}; }

    QString errorDescription() const;
    bool operator==(const CameraError&) const = default;
};
