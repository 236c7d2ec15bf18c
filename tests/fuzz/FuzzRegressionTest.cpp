// Every fuzz target's check over its seed corpus and over the inputs with
// which the fuzzers once found a fault (tests/fuzz/regressions/<target>/,
// each kept with its fix). The fuzzers themselves run on demand only
// (./dev.sh fuzz).
#include "FuzzTargets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QStringList inputs(const QString& folder)
{
    QStringList files;
    const QDir dir(QStringLiteral(QUILLORY_SOURCE_DIR "/tests/fuzz/") + folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

} // namespace

TEST(FuzzRegression, EveryTargetPassesItsSeedsAndPastFindings)
{
    for (const FuzzTarget& target : fuzzTargets()) {
        SCOPED_TRACE(target.name);
        if (target.setUp)
            target.setUp();
        const QString name = QString::fromLatin1(target.name);
        const QStringList seeds = inputs(QStringLiteral("corpus/") + name);
        EXPECT_FALSE(seeds.isEmpty()) << "no seed corpus";
        for (const QString& path : seeds + inputs(QStringLiteral("regressions/") + name)) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QByteArray bytes = file.readAll();
            EXPECT_EQ(target.check(bytes).toStdString(), std::string()) << path.toStdString();
        }
    }
}
