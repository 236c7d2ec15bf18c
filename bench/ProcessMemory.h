#pragma once

// Resident memory of this process, for the benchmarks' peak-memory counters.

#include <QByteArray>
#include <QFile>

#include <cstring>

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when unreadable.
inline qint64 statusKB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts the peak ("VmHWM:") again from the memory resident now.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
