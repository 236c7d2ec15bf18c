#pragma once

// Writing the files a test starts from. A file that cannot be written fails
// the test where it is written.

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>

// `bytes` as the file at `path`, its folder made first.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    ASSERT_EQ(file.write(bytes), bytes.size()) << qPrintable(path);
}

// An image of `size` filled with `colour`, saved at `path` in `format`, its
// folder made first.
inline void writeImage(const QString& path, QSize size, const char* format = "PNG", QColor colour = Qt::darkCyan)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, format)) << qPrintable(path);
}

// A camera-sized JPEG photo of `size` pixels (tens of megapixels) in four
// coloured quarters: red, green at the top, blue, yellow below. Made at run
// time and kept in the build tree, so the test binaries that need one encode
// it once between them; its path, or empty when it could not be written.
inline QString bigPhoto(QSize size)
{
    const QString path = QStringLiteral(QUILLORY_BINARY_DIR "/tests/generated/photo-%1x%2.jpg")
                             .arg(size.width())
                             .arg(size.height());
    if (QFileInfo(path).size() > 0)
        return path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Indexed: a quarter of the memory of the colour picture it encodes as.
    QImage image(size, QImage::Format_Indexed8);
    image.setColorTable({qRgb(220, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 220), qRgb(230, 220, 20)});
    // 72 dots per inch, as a camera states it: a point a pixel.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    const int halfWidth = size.width() / 2;
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = image.scanLine(y);
        const uchar left = y < size.height() / 2 ? 0 : 2;
        std::memset(line, left, size_t(halfWidth));
        std::memset(line + halfWidth, left + 1, size_t(size.width() - halfWidth));
    }
    // Written aside and renamed: test binaries running at once may make it together.
    const QString aside = path + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
    if (!image.save(aside, "JPEG", 50) || !QFile::rename(aside, path)) {
        QFile::remove(aside);
        return QFileInfo(path).size() > 0 ? path : QString();
    }
    return path;
}
