// edit_session_soak [--seconds N] [--steps N] [--seed S] [--kept DIR]: random
// edit sessions of fresh seeds for N seconds (60 by default), or the one
// session of seed S, each on the sample design its seed picks. A failing
// session is shrunk to its shortest failing part and kept as
// tests/equivalence/sessions/seed-S.session (in DIR when given), which the
// tests run from then on. Exits 1 when a session failed.
#include "EditSession.h"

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
    int steps = 40;
    std::optional<std::uint64_t> only;
    QString kept = QStringLiteral(QUILLORY_SOURCE_DIR "/tests/equivalence/sessions");
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--seconds")
            seconds = args[++i].toInt();
        else if (args[i] == u"--steps")
            steps = args[++i].toInt();
        else if (args[i] == u"--seed")
            only = args[++i].toULongLong();
        else if (args[i] == u"--kept")
            kept = args[++i];
    }
    std::random_device device;
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    int sessions = 0;
    int failed = 0;
    qint64 stepsRun = 0;
    QDir().mkpath(kept);
    while (only ? sessions == 0 : !deadline.hasExpired()) {
        const std::uint64_t seed = only ? *only : (std::uint64_t(device()) << 32) | device();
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
    return failed ? 1 : 0;
}
