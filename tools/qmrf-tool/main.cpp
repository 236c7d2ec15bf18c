#include "Command.h"

#include "app/AppServices.h"
#include "app/AppVersion.h"
#include "export/ExportTemporaryFiles.h"
#include "platform/DiagnosticLog.h"
#include "platform/PlatformPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

std::map<QString, Command>& registry()
{
    static std::map<QString, Command> commands;
    return commands;
}

QString synopsis(const Command& command)
{
    return command.arguments.isEmpty() ? command.name : command.name + QLatin1Char(' ') + command.arguments;
}

void printUsage(FILE* to)
{
    std::fprintf(to, "usage: qmrf-tool [--verbose] COMMAND [ARGS]\n\n"
                     "Commands over documents, rich text and the content library:\n");
    for (const auto& [name, command] : registry())
        std::fprintf(to, "  %s\n      %s\n", qPrintable(synopsis(command)), qPrintable(command.summary));
    std::fprintf(to, "\nOptions:\n"
                     "  --verbose   also print the diagnostic lines of the library and the document reader\n"
                     "              (QT_LOGGING_RULES=\"quillory.diagnostics.info=true\" does the same)\n"
                     "  -h, --help  this list; after a command, that command's usage\n\n"
                     "Exit status: 0 done, 1 the work failed, 2 the command line was not understood.\n");
}

// The sub-commands registered under a first word ("library" -> fetch-required, sync, ...).
QStringList subCommandsOf(const QString& word)
{
    QStringList subs;
    const QString prefix = word + QLatin1Char(' ');
    for (const auto& [name, command] : registry()) {
        if (name.startsWith(prefix))
            subs << name.mid(prefix.size());
    }
    return subs;
}

bool asksForHelp(const QStringList& args)
{
    return args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"));
}

// Whether the command line names a files-only command, read from argv before
// any application object exists. Only when no argument after the command's
// name starts with "-": then a GUI application would have taken none of them
// for its own options, and the command sees the same arguments under either.
// Anything else (help, options, unknown words) takes the full path.
bool namesFilesOnlyCommand(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    args.removeAll(QStringLiteral("--verbose"));
    if (args.isEmpty())
        return false;
    auto command = registry().end();
    if (args.size() >= 2)
        command = registry().find(args[0] + QLatin1Char(' ') + args[1]);
    qsizetype words = 2;
    if (command == registry().end()) {
        command = registry().find(args[0]);
        words = 1;
    }
    if (command == registry().end() || !command->second.filesOnly)
        return false;
    for (qsizetype i = words; i < args.size(); ++i) {
        if (args[i].startsWith(QLatin1Char('-')))
            return false;
    }
    return true;
}

// SIGINT and SIGTERM end a command the way quitting ends the application: the
// handler only writes the signal's number into a pipe; the main loop reads it
// and quits every event loop, so the command returns, the library's root
// finishes its writes and the process exits normally. A second signal kills
// at once (the handler is reset after the first).
int signalPipe[2] = {-1, -1};
AppServices* applicationRoot = nullptr;
QPointer<QWindow> keyWindow;
std::atomic<int> interruptedBy = 0;

void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void quitOnSignals(QCoreApplication& app)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        unsigned char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1)
            interruptedBy = byte;
        // exit(), not quit(): it also ends the nested loops a command waits in.
        QCoreApplication::exit(128 + interruptedBy.load());
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

AppServices& application()
{
    Q_ASSERT_X(applicationRoot, "application()", "a files-only command has no application root");
    return *applicationRoot;
}

void setKeyWindow(QWindow* window)
{
    keyWindow = window;
}

int printHelp()
{
    printUsage(stdout);
    return 0;
}

CommandRegistration::CommandRegistration(Command command)
{
    registry()[command.name] = std::move(command);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "qmrf-tool: %s\n", qPrintable(message));
    return failureStatus;
}

int usageError(const QString& command, const QString& message)
{
    std::fprintf(stderr, "qmrf-tool %s: %s\n", qPrintable(command), qPrintable(message));
    auto it = registry().find(command);
    if (it != registry().end())
        std::fprintf(stderr, "usage: qmrf-tool %s\n", qPrintable(synopsis(it->second)));
    return usageStatus;
}

void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printLine(const QString& line)
{
    printLine(line.toUtf8());
}

void printLine(const QJsonObject& object)
{
    printLine(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString counted(qint64 count, const char* singular, const char* plural)
{
    const QString noun = count == 1 ? QString::fromUtf8(singular)
                         : plural  ? QString::fromUtf8(plural)
                                   : QString::fromUtf8(singular) + QLatin1Char('s');
    return QString::number(count) + QLatin1Char(' ') + noun;
}

int main(int argc, char** argv)
{
    // A command that only reads and writes files starts no more than it uses:
    // the platform plugin, fontconfig (which the GUI application also loads
    // when it ends) and the application's root cost more than reading a
    // small document does.
    const bool filesOnly = namesFilesOnlyCommand(argc, argv);
    std::optional<QTemporaryDir> runtimeFolder;
    if (!filesOnly) {
        // Fonts and text documents need a GUI application; no window is shown.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // A bare shell has no runtime folder and Qt would warn about it on
        // every run; a private one for this run (0700, removed at exit) keeps
        // standard error for real messages.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            runtimeFolder.emplace(QDir::tempPath() + QStringLiteral("/qmrf-tool-runtime-XXXXXX"));
            if (runtimeFolder->isValid())
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder->path()));
        }
    }
    std::unique_ptr<QCoreApplication> appObject;
    if (filesOnly)
        appObject = std::make_unique<QCoreApplication>(argc, argv);
    else
        appObject = std::make_unique<QGuiApplication>(argc, argv);
    QCoreApplication& app = *appObject;
    QCoreApplication::setOrganizationName(QLatin1String(PlatformPaths::bundleIdentifier));
    QCoreApplication::setApplicationName(QLatin1String(PlatformPaths::applicationName));
    QCoreApplication::setApplicationVersion(AppVersion::version());

    QStringList args = app.arguments().mid(1);
    // The library's diagnostic lines would drown a command's own output;
    // they stay off unless asked for here or through QT_LOGGING_RULES.
    if (args.removeAll(QStringLiteral("--verbose")) == 0)
        DiagnosticLog::silenceByDefault();
    if (args.isEmpty()) {
        printUsage(stderr);
        return usageStatus;
    }
    if (args.first() == u"--help" || args.first() == u"-h")
        return printHelp();

    // A two-word command ("library sync") is a sub-command registered on its
    // own; it goes before the one-word command of the same first word.
    auto command = registry().end();
    if (args.size() >= 2)
        command = registry().find(args[0] + QLatin1Char(' ') + args[1]);
    if (command != registry().end()) {
        args = args.mid(2);
    } else {
        command = registry().find(args.first());
        if (command == registry().end()) {
            const QStringList subs = subCommandsOf(args.first());
            if (!subs.isEmpty()) {
                const bool help = args.size() > 1 && asksForHelp(args.mid(1, 1));
                if (!help) {
                    std::fprintf(stderr, "qmrf-tool %s: %s\n", qPrintable(args.first()),
                                 args.size() == 1
                                     ? "missing the sub-command"
                                     : qPrintable(QStringLiteral("unknown sub-command \"%1\"").arg(args[1])));
                }
                FILE* to = help ? stdout : stderr;
                for (const QString& sub : subs) {
                    const Command& c = registry().at(args.first() + QLatin1Char(' ') + sub);
                    std::fprintf(to, "  qmrf-tool %s\n      %s\n", qPrintable(synopsis(c)), qPrintable(c.summary));
                }
                return help ? 0 : usageStatus;
            }
            std::fprintf(stderr, "qmrf-tool: unknown command \"%s\"\n\n", qPrintable(args.first()));
            printUsage(stderr);
            return usageStatus;
        }
        args = args.mid(1);
    }
    if (asksForHelp(args)) {
        std::printf("usage: qmrf-tool %s\n  %s\n", qPrintable(synopsis(command->second)),
                    qPrintable(command->second.summary));
        return 0;
    }

    quitOnSignals(app);
    int status = 0;
    if (command->second.filesOnly) {
        // No root, whichever application object runs it; what killed runs
        // left is put right first, as the root does at its start (a listing
        // of a folder that is empty or missing when none was killed).
        ExportTemporaryFiles::finishInterruptedWritesAtStart({});
        status = command->second.run(args);
    } else {
        // The application's root: made after the application object, taken
        // down before it (pools joined, writes finished).
        AppServices::Options options;
        // No window is ever shown: the key window is the one a command names.
        options.panelEnvironment.keyWindow = [] { return keyWindow.data(); };
        // The library's commands lay out no text: fonts only for documents.
        options.startFonts = false;
        AppServices root(std::move(options));
        applicationRoot = &root;
        status = command->second.run(args);
        applicationRoot = nullptr;
    }
    if (const int signal = interruptedBy.load()) {
        std::fprintf(stderr, "qmrf-tool: interrupted\n");
        return 128 + signal;
    }
    return status;
}
