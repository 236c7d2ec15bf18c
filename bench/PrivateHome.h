#pragma once

// Benchmarks never touch the real home: every per-user folder of the run is
// private to it, and drawing goes to the headless platform unless one is set.

#include "platform/DiagnosticLog.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <utility>

// The per-user folders of a home made in `home`, each readable by its owner
// only (as the runtime folder must be): the variable naming it and the folder.
inline QList<std::pair<const char*, QString>> privateHomeFolders(const QTemporaryDir& home)
{
    QList<std::pair<const char*, QString>> folders;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        folders.append({name, dir});
    }
    return folders;
}

// This process in a private home.
inline void usePrivateHome(const QTemporaryDir& home)
{
    for (const auto& [name, dir] : privateHomeFolders(home))
        qputenv(name, dir.toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The environment of a process started in a private home: this one's, with
// the per-user folders in `home` and the headless platform unless one is set.
inline QProcessEnvironment privateHomeEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, dir] : privateHomeFolders(home))
        environment.insert(QLatin1String(name), dir);
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The main of a benchmark that needs nothing but its registered cases: a
// private home, a headless application of type App (fonts need a GUI one),
// the library's diagnostic lines off (they would swamp the figures).
// `afterRun` runs once the cases are done, while the application still
// stands: to let go of what the cases kept, or to print a summary.
template <typename App, typename AfterRun = void (*)()>
int runBenchmarksInPrivateHome(int argc, char** argv, AfterRun afterRun = [] {})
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
    afterRun();
    return 0;
}
