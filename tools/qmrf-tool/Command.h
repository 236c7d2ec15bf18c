#pragma once

#include <QStringList>

#include <functional>

// A sub-command of qmrf-tool. Each command file registers itself with a
// static CommandRegistration, so commands are added without a central table.
// A name of two words ("library sync") registers a sub-command of its own,
// found before the one-word command it extends.
struct Command {
    QString name;      // e.g. "richtext", "library sync"
    QString arguments; // what follows the name, e.g. "IN OUT" or "[--endpoint URL] TYPE"
    QString summary;   // one line: what the command does, shown by "qmrf-tool help"
    std::function<int(const QStringList& args)> run; // args after the name; returns the exit status
    // A command that only reads and writes files (no text laid out, nothing
    // drawn, nothing of the library) says so here: main then runs it under a
    // plain QCoreApplication and makes no application root, so the process
    // pays for no platform plugin, fonts, library or thread pools, and
    // application() must not be called from it.
    bool filesOnly = false;
};

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

class AppServices;
class QJsonObject;
class QWindow;

// The application's root, made by main before the command runs, as the
// application makes it: every command but a files-only one runs the
// application's own path.
AppServices& application();
// The window the application counts as its key window; none until set. A
// command that stands for an editor window sets its own.
void setKeyWindow(QWindow* window);

// Exit statuses: a failure of the work itself, and a command line that does
// not say what to do (missing or unknown arguments).
constexpr int failureStatus = 1;
constexpr int usageStatus = 2;

// Prints a one-line error to standard error; returns 1 for `return fail(...)`.
int fail(const QString& message);
// Prints what is wrong with the arguments of `command` and its usage line to
// standard error; returns 2 for `return usageError(...)`.
int usageError(const QString& command, const QString& message);

// Writes one line to standard output and flushes it at once, so that a
// script reading the tool's answers sees each as soon as it is made.
void printLine(const QByteArray& line);
void printLine(const QString& line);
void printLine(const QJsonObject& object);

// "1 file", "2 files", "0 files"; `plural` for nouns without a plain "s".
QString counted(qint64 count, const char* singular, const char* plural = nullptr);
