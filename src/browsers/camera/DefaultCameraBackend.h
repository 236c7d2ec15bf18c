#pragma once

#include "CameraBackend.h"

#include <memory>

// The application's camera: the fake when QMRF_FAKE_CAMERA names a JPEG file
// (its test picture live, the file's bytes on capture), else QtMultimedia.
std::unique_ptr<CameraBackend> makeDefaultCameraBackend();
