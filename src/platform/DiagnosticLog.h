#pragma once

#include <QLoggingCategory>
#include <QString>

// The diagnostic lines of the running system ("emoji topic: message"). They go
// to standard output, one whole line per write, from any thread. They pass
// through the logging category "quillory.diagnostics" (info level), so a tool
// can silence them and QT_LOGGING_RULES can bring them back.
//
// Each folder of src/ has a category of its own besides ("quillory.library",
// "quillory.editing", ...; files directly in src/ count as "app"), told by the
// file a line is written from. Those are off unless a rule turns them on, and
// a line is written when "quillory.diagnostics" or its folder's category is on:
// "quillory.diagnostics.info=false;quillory.library.info=true" shows the
// library's lines alone (in qmrf-tool, "quillory.library.info=true" does).
Q_DECLARE_LOGGING_CATEGORY(diagnosticsCategory)

namespace DiagnosticLog {

// Writes `line` and a newline in one write when the lines of the caller's
// folder are on. The caller's file comes from __builtin_FILE() in a default
// argument, which both GCC and clang evaluate where the call is written.
void line(const QString& line, const char* sourceFile = __builtin_FILE());
void line(const char* utf8Line, const char* sourceFile = __builtin_FILE());

// Whether the caller's lines are written now: for work done only for them.
bool enabled(const char* sourceFile = __builtin_FILE());
// The same for lines written from `sourceFile` (a path as the compiler has it).
bool enabledFor(const char* sourceFile);
// The category of the folder of src/ that `sourceFile` lies in; null for a
// file elsewhere (tests, tools).
const QLoggingCategory* folderCategory(const char* sourceFile);
// The folders that have a category, as named below src/.
QStringList folders();

// A warning the user can act on (a file that could not be written, a
// program that could not be started): written to standard error as
// "tallowby-quillory: warning", whatever the diagnostic lines' rules, unless
// "quillory.warnings.warning=false" turns them off. Never the content of a
// design: paths and reasons only.
void warning(const QString& text);

// Turns the lines off unless QT_LOGGING_RULES (read after this) turns them on.
// Also leaves out the lines of Qt's that tell the user nothing (isQtNoise).
void silenceByDefault();
// A line of Qt's own that the program keeps off the terminal.
bool isQtNoise(const QString& message);

} // namespace DiagnosticLog
