// Seeded random sessions done with keys, menus and the floating toolbars in
// two windows open on copies of one catalogue design: after every step the
// other window's document and its undo history are as they were, the Edit
// menu's Undo and Redo give back the document before and after each edit, and
// the canvas draws what the document holds. Fresh seeds run in the soak; the
// sessions it found failing are kept, shrunk, in window-sessions/.
#include "WindowSession.h"

#include "EditSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace windowsessions;

// A failing session told with its seed and steps, and shrunk to the
// shortest part that still fails, to be kept.
std::string told(std::uint64_t seed, const QString& design, const QStringList& steps,
                 const equivalence::SessionFailure& failure)
{
    QTemporaryDir folder;
    const QStringList shortest = windowsessions::shrinkSession(design, steps, folder.path(), failure);
    return failureReport(seed, design, steps, failure).toStdString() + "shrunk to:\n"
           + equivalence::sessionText(design, shortest).toStdString();
}

TEST(WindowSessions, FixedSeedsKeepEveryCheckInBothWindows)
{
    // A certificate, an invitation and a calendar, each session with arrange
    // commands given while both windows hold selections of the same ids and
    // nudges undone from the menu. QUILLORY_WINDOW_SEEDS=1,2,3 runs those
    // seeds instead.
    QList<std::uint64_t> seeds{18, 25, 28};
    if (const QByteArray only = qgetenv("QUILLORY_WINDOW_SEEDS"); !only.isEmpty()) {
        seeds.clear();
        for (const QByteArray& seed : only.split(','))
            seeds << seed.toULongLong();
    }
    for (const std::uint64_t seed : seeds) {
        const QString design = equivalence::sessionDesign(seed);
        const QStringList steps = generateSteps(seed, 24);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::optional<equivalence::SessionFailure> failure = runSession(design, steps, folder.path());
        EXPECT_FALSE(failure) << told(seed, design, steps, *failure);
    }
}

TEST(WindowSessions, KeptSessionsKeepEveryCheck)
{
    const QDir kept(QStringLiteral(QUILLORY_SOURCE_DIR "/tests/editor/window-sessions"));
    const QStringList files = kept.entryList({QStringLiteral("*.session")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no kept session in " << qPrintable(kept.path());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(kept.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString design;
        QStringList steps;
        ASSERT_TRUE(equivalence::readSession(QString::fromUtf8(file.readAll()), &design, &steps));
        QTemporaryDir folder;
        const std::optional<equivalence::SessionFailure> failure = runSession(design, steps, folder.path());
        EXPECT_FALSE(failure) << qPrintable(failureReport(0, design, steps, *failure));
    }
}

} // namespace
