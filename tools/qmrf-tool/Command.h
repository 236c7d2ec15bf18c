#pragma once

#include <QStringList>

#include <functional>

// A sub-command of qmrf-tool. Each command file registers itself with a
// static CommandRegistration, so commands are added without a central table.
// A name of two words ("library sync") registers a sub-command of its own,
// found before the one-word command it extends.
struct Command {
    QString name;     // e.g. "richtext", "library", "library sync"
    QString usage;    // one line, shown by "qmrf-tool help"
    std::function<int(const QStringList& args)> run; // args after the name; returns the exit status
};

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

// Prints a one-line error to standard error; returns 1 for `return fail(...)`.
int fail(const QString& message);
