#include "Command.h"

#include "platform/DiagnosticLog.h"
#include "platform/PlatformPaths.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <map>

namespace {

std::map<QString, Command>& registry()
{
    static std::map<QString, Command> commands;
    return commands;
}

int usage()
{
    std::fprintf(stderr, "usage: qmrf-tool COMMAND [ARGS]\n");
    for (const auto& [name, command] : registry())
        std::fprintf(stderr, "  %s\n", qPrintable(command.usage));
    return 2;
}

} // namespace

CommandRegistration::CommandRegistration(Command command)
{
    registry()[command.name] = std::move(command);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "qmrf-tool: %s\n", qPrintable(message));
    return 1;
}

int main(int argc, char** argv)
{
    // Fonts and text documents need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(PlatformPaths::bundleIdentifier));
    QCoreApplication::setApplicationName(QLatin1String(PlatformPaths::applicationName));

    QStringList args = app.arguments().mid(1);
    // The library's diagnostic lines would drown a command's own output;
    // they stay off unless asked for here or through QT_LOGGING_RULES.
    if (args.removeAll(QStringLiteral("--verbose")) == 0)
        DiagnosticLog::silenceByDefault();
    if (args.isEmpty())
        return usage();
    // A two-word command ("library sync") is a sub-command registered on its
    // own; it goes before the one-word command of the same first word.
    if (args.size() >= 2) {
        auto sub = registry().find(args[0] + QLatin1Char(' ') + args[1]);
        if (sub != registry().end())
            return sub->second.run(args.mid(2));
    }
    const QString name = args.takeFirst();
    auto it = registry().find(name);
    if (it == registry().end())
        return usage();
    return it->second.run(args);
}
