#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Sub-commands of "qmrf-tool library". Each registers itself with a static
// LibrarySubcommandRegistration, as top-level commands do (Command.h).
struct LibrarySubcommandRegistration {
    LibrarySubcommandRegistration(const QString& name, const QString& usage,
                                  std::function<int(const QStringList& args)> run);
};
