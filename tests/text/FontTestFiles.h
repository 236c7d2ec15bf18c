#pragma once

#include "TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace fonttest {

// The keys of a Qt map or hash, in its order.
QStringList keys(const auto& map)
{
    return QStringList(map.keyBegin(), map.keyEnd());
}

} // namespace fonttest
