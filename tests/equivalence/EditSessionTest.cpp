// Seeded random edit sessions through the editing layer the window uses,
// checked after every step (see EditSession.h): a fixed set of seeds, and
// every session a soak run found failing, shrunk and kept in sessions/.
#include "EditSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace equivalence;

namespace {

constexpr int stepsPerSession = 16;


} // namespace

TEST(EditSessions, FixedSeedsKeepEveryInvariantAfterEveryStep)
{
    const QList<std::uint64_t> seeds = qEnvironmentVariableIsSet("QUILLORY_SESSION_SEED")
                                           ? QList<std::uint64_t>{qEnvironmentVariable("QUILLORY_SESSION_SEED").toULongLong()}
                                           : QList<std::uint64_t>{4, 6, 10, 14};
    for (std::uint64_t seed : seeds) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString design = sessionDesign(seed);
        const QStringList steps = generateSession(seed, stepsPerSession);
        const std::optional<SessionFailure> failure = runSession(design, steps, folder.path());
        EXPECT_FALSE(failure) << "seed " << seed << ", " << qPrintable(failure->line()) << "\n"
                              << qPrintable(sessionText(design, steps.mid(0, failure->step + 1)));
    }
}

// The sessions a soak run found failing, shrunk: each keeps every invariant now.
TEST(EditSessions, KeptSessionsKeepEveryInvariant)
{
    const QDir kept(QStringLiteral(QUILLORY_SOURCE_DIR "/tests/equivalence/sessions"));
    const QStringList names = kept.entryList({QStringLiteral("*.session")}, QDir::Files, QDir::Name);
    // A missing or emptied folder is a fault of its own: the sessions it kept
    // would silently stop being run.
    ASSERT_FALSE(names.isEmpty()) << "no kept session in " << qPrintable(kept.path());
    for (const QString& name : names) {
        QFile file(kept.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        QString designPath;
        QStringList steps;
        ASSERT_TRUE(readSession(QString::fromUtf8(file.readAll()), &designPath, &steps)) << qPrintable(name);
        QTemporaryDir folder;
        const std::optional<SessionFailure> failure = runSession(designPath, steps, folder.path());
        EXPECT_FALSE(failure) << qPrintable(name) << ": " << qPrintable(failure->line());
    }
}
