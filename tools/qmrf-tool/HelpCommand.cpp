#include "Command.h"

#include <cstdio>

static CommandRegistration help({QStringLiteral("help"), QStringLiteral("help"), [](const QStringList&) {
    std::printf("qmrf-tool: commands over documents, rich text and the content library\n");
    return 0;
}});
