#pragma once

// Benchmarks never touch the real home: every per-user folder of the run is
// private to it, and drawing goes to the headless platform unless one is set.

#include "platform/DiagnosticLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

inline void usePrivateHome(const QTemporaryDir& home)
{
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, dir.toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The main of a benchmark that needs nothing but its registered cases: a
// private home, a headless application of type App (fonts need a GUI one),
// the library's diagnostic lines off (they would swamp the figures).
template <typename App>
int runBenchmarksInPrivateHome(int argc, char** argv)
{
    QTemporaryDir home;
    usePrivateHome(home);
    App app(argc, argv);
    DiagnosticLog::silenceByDefault();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
