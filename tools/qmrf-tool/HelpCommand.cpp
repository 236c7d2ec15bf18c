// qmrf-tool help (and --help, -h): every command with what it does.
#include "Command.h"

// The listing itself lives with the registry in main.cpp.
int printHelp();

static CommandRegistration help({QStringLiteral("help"), QString(), QStringLiteral("list the commands and what they do"),
                                 [](const QStringList&) { return printHelp(); }});
