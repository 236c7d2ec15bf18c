#include "DefaultCameraBackend.h"

#include "FakeCameraBackend.h"
#include "QtCameraBackend.h"

#include <QFile>

std::unique_ptr<CameraBackend> makeDefaultCameraBackend()
{
    const QString fakePhoto = qEnvironmentVariable("QMRF_FAKE_CAMERA");
    if (fakePhoto.isEmpty())
        return std::make_unique<QtCameraBackend>();
    FakeCameraBackend::Options options;
    // A test hook only: a small file named by whoever runs the tests.
    QFile file(fakePhoto);
    if (file.open(QIODevice::ReadOnly))
        options.capture.data = file.readAll();
    else
        options.capture = {std::nullopt, QStringLiteral("The photo %1 cannot be read.").arg(fakePhoto)};
    return std::make_unique<FakeCameraBackend>(std::move(options));
}
