/*
 * Points the process's standard output descriptor at a temporary file while a callback runs,
 * flushing stdio before each switch, then restores it and returns the bytes as UTF-8 text.
 */
#pragma once

#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <unistd.h>

// What `work` writes to standard output (the diagnostic lines go there).
inline QString capturedOutput(const std::function<void()>& work)
{
    std::fflush(stdout);
    QTemporaryFile sink;
    if (!sink.open())
        return QStringLiteral("(no capture file)");
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(sink.handle(), STDOUT_FILENO);
    work();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    sink.seek(0);
    return QString::fromUtf8(sink.readAll());
}
