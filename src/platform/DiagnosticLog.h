#pragma once

#include <QLoggingCategory>
#include <QString>

// The diagnostic lines of the running system ("emoji topic: message"). They go
// to standard output, one whole line per write, from any thread. They pass
// through the logging category "quillory.diagnostics" (info level), so a tool
// can silence them and QT_LOGGING_RULES can bring them back.
Q_DECLARE_LOGGING_CATEGORY(diagnosticsCategory)

namespace DiagnosticLog {

// Writes `line` and a newline in one write when the category's info level is on.
void line(const QString& line);
void line(const char* utf8Line);

// Turns the lines off unless QT_LOGGING_RULES (read after this) turns them on.
void silenceByDefault();

} // namespace DiagnosticLog
