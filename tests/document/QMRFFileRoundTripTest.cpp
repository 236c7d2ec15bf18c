/*
 * Parses fixture documents, serializes them and compares the result both as data and as bytes. The
 * first test compares two successive writes, the second compares a write with the fixture itself,
 * and the third follows one fixture's layout thumbnails through a save. Byte comparisons go
 * through firstDifference, so a failure prints a short excerpt instead of two whole documents.
 */
#include "DocumentTestSupport.h"

#include <QDir>
#include <QRegularExpression>

using namespace testdoc;

namespace {

QByteArray withoutKeyedData(QByteArray bytes)
{
    // The negated class also matches line breaks, so an archive wrapped over several lines is
    // removed whole.
    static const QRegularExpression keyed(QStringLiteral("<KeyedData>[^<]*</KeyedData>"));
    return QString::fromUtf8(bytes).replace(keyed, QStringLiteral("<KeyedData/>")).toUtf8();
}

// Empty when equal; otherwise the text around the first difference of each.
QByteArray firstDifference(const QByteArray& a, const QByteArray& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size())
        return {};
    // Starts up to 60 bytes before the mismatch, clamped at the start: i = 100 shows bytes 40 to
    // 179, i = 10 shows 0 to 139.
    const qsizetype from = std::max<qsizetype>(0, i - 60);
    return "at " + QByteArray::number(i) + ":\n  " + a.mid(from, 140) + "\n  " + b.mid(from, 140);
}

} // namespace

TEST(QMRFFileRoundTrip, EveryFixtureReadsBackEqualAndRewritesByteForByte)
{
    const QStringList names = fixtureNames();
    // Without a minimum, an empty fixture list would skip the loop and pass.
    ASSERT_GE(names.size(), 5);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const auto first = QMRFFile::parse(readFixture(name));
        ASSERT_TRUE(first) << first.error().description.toStdString();
        const QByteArray written = serialized(*first);
        const auto second = QMRFFile::parse(written);
        ASSERT_TRUE(second) << second.error().description.toStdString();
        EXPECT_TRUE(first->hasSameContent(*second));
        // Each parse yields a different id, so equality is checked with hasSameContent, which has
        // to ignore it.
        EXPECT_NE(first->id, second->id);
        // Compared with the first write, not the fixture, whose own layout may differ.
        EXPECT_EQ(firstDifference(serialized(*second), written), QByteArray());
    }
}

TEST(QMRFFileRoundTrip, GeneratedFixturesAreInTheWritersForm)
{
    // The generator writes the single-line form independently of our writer;
    // apart from the archives of rich text the bytes must agree.
    for (const char* name : {"minimal-sign.qmrf", "greeting-card.qmrf"}) {
        SCOPED_TRACE(name);
        const QByteArray original = readFixture(QString::fromLatin1(name));
        const auto file = QMRFFile::parse(original);
        ASSERT_TRUE(file);
        EXPECT_EQ(firstDifference(withoutKeyedData(serialized(*file)), withoutKeyedData(original)), QByteArray());
    }
}

TEST(QMRFFileRoundTrip, LayoutThumbnailsSurviveASave)
{
    const auto file = QMRFFile::parse(readFixture("sign-layout-thumbnails.qmrf"));
    ASSERT_TRUE(file);
    const auto& resource = file->zedocument.resource;
    ASSERT_TRUE(resource.layoutThumbnail);
    ASSERT_EQ(resource.layoutThumbnail->data.size(), 3);
    EXPECT_EQ(resource.layoutThumbnail->data[0].id, 1);
    EXPECT_EQ(resource.layoutThumbnail->data[1].id, 2);
    // The gap after 2 shows that ids are kept as read, not renumbered by position.
    EXPECT_EQ(resource.layoutThumbnail->data[2].id, 4);
    EXPECT_EQ(resource.thumbnails.size(), 1);
    EXPECT_EQ(file->zedocument.modelType, ModelType::calendar);
    EXPECT_EQ(file->zedocument.version, QStringLiteral("1.1"));

    const QByteArray written = serialized(*file);
    EXPECT_TRUE(written.contains("<LayoutThumbnail><ThumbnailCount>3</ThumbnailCount><Data>1<size>1200</size>"));
    // The match is case-sensitive, so ThumbnailCount above does not trip it.
    EXPECT_FALSE(written.contains("<thumbnail"));
    const auto again = QMRFFile::parse(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->zedocument.resource, resource);
}
