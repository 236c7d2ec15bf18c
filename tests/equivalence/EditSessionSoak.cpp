// edit_session_soak [--seconds N] [--steps N] [--seed S] [--from-seed F] [--kept DIR]:
// random edit sessions for N seconds (60 by default), or the one session of
// seed S, each on the sample design its seed picks. The sessions' seeds are
// drawn from one seed F, printed first (a fresh one unless given): the same F
// runs the same sessions in the same order again. A failing
// session is shrunk to its shortest failing part and kept as
// tests/equivalence/sessions/seed-S.session (in DIR when given), which the
// tests run from then on. Beside each, a session of keys, menus and toolbars
// in two editor windows of the design (--no-windows: none), kept when it
// fails in tests/editor/window-sessions/ (in DIR/windows when DIR is given).
// Exits 1 when a session failed.
#include "EditSession.h"
#include "WindowSession.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <random>

using namespace equivalence;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    // Folders of its own, as the tests have.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
    QApplication app(argc, argv);
    int seconds = 60;
    bool windows = !QCoreApplication::arguments().contains(QStringLiteral("--no-windows"));
    int steps = 40;
    std::optional<std::uint64_t> only;
    std::optional<std::uint64_t> from;
    QString kept = QStringLiteral(QUILLORY_SOURCE_DIR "/tests/equivalence/sessions");
    QString keptWindows = QStringLiteral(QUILLORY_SOURCE_DIR "/tests/editor/window-sessions");
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--seconds")
            seconds = args[++i].toInt();
        else if (args[i] == u"--steps")
            steps = args[++i].toInt();
        else if (args[i] == u"--seed")
            only = args[++i].toULongLong();
        else if (args[i] == u"--from-seed")
            from = args[++i].toULongLong();
        else if (args[i] == u"--kept") {
            kept = args[++i];
            keptWindows = kept + QStringLiteral("/windows");
        }
    }
    if (!from) {
        std::random_device device;
        from = (std::uint64_t(device()) << 32) | device();
    }
    std::mt19937_64 seeds(*from);
    if (!only) {
        std::printf("soak: the sessions' seeds come from %llu (again: --from-seed %llu)\n",
                    static_cast<unsigned long long>(*from), static_cast<unsigned long long>(*from));
        std::fflush(stdout);
    }
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    int sessions = 0;
    int failed = 0;
    qint64 stepsRun = 0;
    int windowSessions = 0;
    int windowsFailed = 0;
    qint64 windowSteps = 0;
    QDir().mkpath(kept);
    QDir().mkpath(keptWindows);
    // The same seed's session done in two windows: what the user does
    // reaches one document only, and Undo and Redo from the menu are exact.
    const auto inWindows = [&](std::uint64_t seed) {
        QTemporaryDir folder;
        const QString design = sessionDesign(seed);
        const QStringList done = windowsessions::generateSteps(seed, steps);
        ++windowSessions;
        const std::optional<SessionFailure> failure = windowsessions::runSession(design, done, folder.path());
        windowSteps += failure ? failure->step + 1 : done.size();
        if (!failure)
            return;
        ++windowsFailed;
        std::printf("%s", qPrintable(windowsessions::failureReport(seed, design, done, *failure)));
        const QStringList shortest = windowsessions::shrinkSession(design, done, folder.path(), *failure);
        const QString path = keptWindows + QStringLiteral("/seed-%1.session").arg(seed);
        QFile file(path);
        const bool written = file.open(QIODevice::WriteOnly)
                             && file.write(QStringLiteral("# %1\n").arg(failure->line()).toUtf8()
                                           + sessionText(design, shortest).toUtf8()) > 0;
        std::printf("  shrunk to %lld steps, %s %s\n", static_cast<long long>(shortest.size()),
                    written ? "kept as" : "NOT kept:", qPrintable(path));
        std::fflush(stdout);
    };
    while (only ? sessions == 0 : !deadline.hasExpired()) {
        const std::uint64_t seed = only ? *only : seeds();
        QTemporaryDir folder;
        const QString design = sessionDesign(seed);
        const QStringList session = generateSession(seed, steps);
        // Only the steps of the session, to choose seeds by.
        if (qEnvironmentVariableIsSet("QUILLORY_SESSION_PRINT")) {
            std::printf("seed %llu, %s", static_cast<unsigned long long>(seed), qPrintable(sessionText(design, session)));
            ++sessions;
            continue;
        }
        ++sessions;
        if (windows)
            inWindows(seed);
        const std::optional<SessionFailure> failure = runSession(design, session, folder.path());
        stepsRun += failure ? failure->step + 1 : session.size();
        if (!failure)
            continue;
        ++failed;
        std::printf("seed %llu: %s\n", static_cast<unsigned long long>(seed), qPrintable(failure->line()));
        const QStringList shortest = shrinkSession(design, session, folder.path(), *failure);
        const QString path = kept + QStringLiteral("/seed-%1.session").arg(seed);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || !file.write(QStringLiteral("# %1\n").arg(failure->line()).toUtf8() + sessionText(design, shortest).toUtf8())) {
            std::printf("  shrunk to %lld steps, NOT kept: %s: %s\n", static_cast<long long>(shortest.size()),
                        qPrintable(path), qPrintable(file.errorString()));
            std::fflush(stdout);
            continue;
        }
        std::printf("  shrunk to %lld steps, kept as %s\n", static_cast<long long>(shortest.size()), qPrintable(path));
        std::fflush(stdout);
    }
    std::printf("%d sessions of %d steps (%lld steps run), %d failed\n", sessions, steps,
                static_cast<long long>(stepsRun), failed);
    if (windows)
        std::printf("%d sessions in two windows of %d steps (%lld steps run), %d failed\n", windowSessions, steps,
                    static_cast<long long>(windowSteps), windowsFailed);
    return failed || windowsFailed ? 1 : 0;
}
