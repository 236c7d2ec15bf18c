#pragma once

// Writing the files a test starts from. A file that cannot be written fails
// the test where it is written.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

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
