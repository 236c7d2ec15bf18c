#include "CameraBackend.h"

#include "FakeCameraBackend.h"
#include "QtCameraBackend.h"

#include <QFile>

std::optional<QSize> CameraBackend::largest(const QList<QSize>& sizes)
{
    std::optional<QSize> best;
    for (const QSize& size : sizes) {
        if (!best || qint64(size.width()) * size.height() > qint64(best->width()) * best->height())
            best = size;
    }
    return best;
}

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
