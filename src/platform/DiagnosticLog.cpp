#include "platform/DiagnosticLog.h"

#include <QByteArray>

#include <cerrno>
#include <unistd.h>

Q_LOGGING_CATEGORY(diagnosticsCategory, "quillory.diagnostics")

namespace DiagnosticLog {

namespace {

void writeWhole(const QByteArray& bytes)
{
    // One write(2) per line keeps lines whole when several threads log at
    // once; stdio buffers would interleave with other writers of the process.
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // nowhere to report a failing standard output
        }
        data += written;
        left -= written;
    }
}

} // namespace

void line(const QString& text)
{
    if (!diagnosticsCategory().isInfoEnabled())
        return;
    writeWhole(text.toUtf8() + '\n');
}

void line(const char* utf8Line)
{
    if (!diagnosticsCategory().isInfoEnabled())
        return;
    writeWhole(QByteArray(utf8Line) + '\n');
}

void silenceByDefault()
{
    // Rules set here rank below QT_LOGGING_RULES and the configuration files,
    // so a user can still ask for the lines.
    QLoggingCategory::setFilterRules(QStringLiteral("quillory.diagnostics.info=false"));
}

} // namespace DiagnosticLog
