/*
 * Starts the tool as a child process, spins a local event loop until it ends, fails or runs out of
 * time, and packs its exit code and output into a ToolRun.
 */
#include "QmrfToolRun.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

ToolRun runQmrfTool(const QTemporaryDir& home, const QStringList& args, const ToolRunOptions& options)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Runs after the defaults, so a test can override or remove them.
    if (options.environment)
        options.environment(env);
    process.setProcessEnvironment(env);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);

    const QString tool = QStringLiteral(QUILLORY_BINARY_DIR "/tools/qmrf-tool/qmrf-tool");
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(options.timeoutMs, &loop, &QEventLoop::quit);
    if (options.launcher.isEmpty())
        process.start(tool, args);
    else
        process.start(options.launcher.first(), options.launcher.mid(1) + QStringList{tool} + args);
    process.write(options.input);
    process.closeWriteChannel();
    // A failed start may already have signalled, and a quit() before exec() is lost: entering the
    // loop then would last until the timeout.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        // A killed process counts as crashed, so a timeout yields -1 below.
        process.kill();
        process.waitForFinished();
    }
    ToolRun run;
    // A process that never started still reports NormalExit, hence the second test.
    run.exitCode = process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart
                       ? process.exitCode()
                       : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
