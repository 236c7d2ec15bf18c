#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// One run of qmrf-tool as the tests see it.
struct ToolRun {
    int exitCode = -1; // -1 when it crashed, did not start or timed out
    QString out;
    QString err;
};

struct ToolRunOptions {
    // Every member has an initialiser of its own: GCC warns of a member that a
    // designated initialiser leaves out otherwise.
    QByteArray input{};         // its standard input (closed after it)
    QString workingDirectory{}; // none: the test's
    // The program and arguments the tool is started through ("/bin/sh -c …",
    // "setpriv …"): the tool and its arguments follow them.
    QStringList launcher{};
    std::function<void(QProcessEnvironment&)> environment{}; // further changes to its environment
    int timeoutMs = 120000;
};

// Runs qmrf-tool with `args` as a user would, headless, with its XDG folders
// ("data", "config", "cache") inside `home`. This thread's event loop runs
// meanwhile, so a content server living in the test answers the tool.
ToolRun runQmrfTool(const QTemporaryDir& home, const QStringList& args, const ToolRunOptions& options = {});
