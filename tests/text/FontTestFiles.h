#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace fonttest {

// Writes `bytes` to `path`, making its folder first.
inline void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

// The keys of a Qt map or hash, in its order.
QStringList keys(const auto& map)
{
    return QStringList(map.keyBegin(), map.keyEnd());
}

} // namespace fonttest
