#pragma once

// One run of qmrf-tool as a whole process, its output thrown away: its wall
// seconds and its peak resident memory, as the kernel counted them.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct ToolRun {
    double seconds = -1; // negative: it failed
    double peakMB = 0;
};

inline ToolRun runTool(const QStringList& args)
{
    const QByteArray program = QByteArrayLiteral(QUILLORY_BINARY_DIR "/tools/qmrf-tool/qmrf-tool");
    QList<QByteArray> bytes{program};
    for (const QString& arg : args)
        bytes.append(arg.toLocal8Bit());
    QList<char*> argv;
    for (QByteArray& arg : bytes)
        argv.append(arg.data());
    argv.append(nullptr);
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(program.constData(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return {};
    const double seconds = clock.nsecsElapsed() / 1e9;
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {ok ? seconds : -1, usage.ru_maxrss / 1024.0};
}
