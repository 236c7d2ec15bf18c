// The streaming writer: the same bytes as serialize(), handed over in bounded
// chunks, and a device that stops taking them is an error.
#include "DocumentTestSupport.h"

#include "platform/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QIODevice>
#include <QRandomGenerator>

using namespace testdoc;

namespace {

// Keeps every byte written and the size of each write.
class RecordingDevice : public QIODevice {
public:
    RecordingDevice() { open(QIODevice::WriteOnly); }
    QByteArray bytes;
    QList<qint64> writes;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        bytes.append(data, length);
        writes.append(length);
        return length;
    }
};

// Takes `limit` bytes, then fails like a full disk: a short write first, -1
// after that.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }
    qint64 taken = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        const qint64 accepted = std::min(length, m_limit - taken);
        if (accepted <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        taken += accepted;
        return accepted;
    }

private:
    qint64 m_limit;
};

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : data)
        c = char(random.generate() & 0xff);
    return data;
}

// About 4.5 MB: payloads and texts much larger than one chunk, with sizes
// that do not fall on Base64 groups, and non-ASCII text whose surrogate pairs
// straddle where a writer would cut it into slices.
QMRFFile largeDocument()
{
    QMRFFile file;
    auto& resource = file.zedocument.resource;
    resource.graphicData.dataCount = 2;
    resource.graphicData.entries = {
        {"R1", 12, Base64Text::fromBytes(randomBytes(3'000'001, 1)), "a.png"},
        // Not in the writers' form (a line break every 76 characters): kept as text.
        {"R2", 12, QString::fromLatin1(randomBytes(200'000, 2).toBase64()).replace(
                       QRegularExpression(QStringLiteral("(.{76})")), QStringLiteral("\\1\n")),
         "b.png"}};
    resource.thumbnails = {{{1, Base64Text::fromBytes(randomBytes(100'000, 3))}, 1}};
    Panel panel;
    Site site = plainSite();
    // After the first character every odd position holds the first half of a
    // pair, so any cut at an even length would split one.
    site.miscGraphicName = QStringLiteral("&") + QStringLiteral("\U0001F389").repeated(100'000)
                           + QStringLiteral("a<\u00e9&").repeated(30'000);
    panel.sites = {site, plainSite(QStringLiteral("SITE-2"))};
    file.zedocument.greetingCard.panels = {panel};
    file.zedocument.greetingCard.panelCount = 1;
    return file;
}

} // namespace

TEST(QMRFFileStreaming, EveryFixtureStreamsTheBytesOfSerialize)
{
    const QStringList names = fixtureNames();
    ASSERT_GE(names.size(), 5);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const auto file = QMRFFile::parse(readFixture(name));
        ASSERT_TRUE(file) << file.error().description.toStdString();
        RecordingDevice device;
        const auto written = file->serialize(device);
        ASSERT_TRUE(written) << written.error().description.toStdString();
        EXPECT_EQ(device.bytes, serialized(*file));
        const auto back = QMRFFile::parse(device.bytes);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->hasSameContent(*file));
    }
}

TEST(QMRFFileStreaming, ALargeDocumentIsWrittenInBoundedChunksAndReadsBack)
{
    const QMRFFile file = largeDocument();
    RecordingDevice device;
    ASSERT_TRUE(file.serialize(device));
    EXPECT_EQ(device.bytes, serialized(file));
    EXPECT_GT(device.bytes.size(), 4'500'000);
    EXPECT_GE(device.writes.size(), 4);
    EXPECT_LE(*std::max_element(device.writes.begin(), device.writes.end()), 2 << 20);

    // The payload cut into slices is still one Base64 text, encoded as Qt encodes it.
    const auto& entries = file.zedocument.resource.graphicData.entries;
    EXPECT_TRUE(device.bytes.contains("<DataBase64>" + entries[0].dataBase64.bytes()->toBase64() + "</DataBase64>"));
    const auto back = QMRFFile::parse(device.bytes);
    ASSERT_TRUE(back) << back.error().description.toStdString();
    EXPECT_EQ(back->zedocument.resource, file.zedocument.resource);
    EXPECT_EQ(back->zedocument.greetingCard.panels[0].sites[0].miscGraphicName,
              file.zedocument.greetingCard.panels[0].sites[0].miscGraphicName);
}

// A large design read from its file: the reader tells how far it has read,
// the file's memory before that goes back as it reads, and the document is
// the same as one read with the file held whole.
TEST(QMRFFileStreaming, ALargeFileIsHandedBackAsItIsRead)
{
    const QMRFFile file = largeDocument();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.qmrf"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && file.serialize(out));
    out.close();
    std::optional<FileBytes> bytes = FileBytes::read(path);
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes->size(), FileBytes::largeFileBytes);

    QList<qsizetype> told;
    const auto back = QMRFFile::parse(bytes->bytes(), [&](qsizetype consumed) {
        told.append(consumed);
        bytes->discardBefore(consumed);
    });
    ASSERT_TRUE(back) << back.error().description.toStdString();
    EXPECT_EQ(back->zedocument.resource, file.zedocument.resource);
    ASSERT_GE(told.size(), 4);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.last(), bytes->size());
    // Handed back: what is read there now is the system's zeroed page.
    EXPECT_EQ(bytes->bytes().at(0), '\0');
}

TEST(QMRFFileStreaming, ADeviceThatStopsTakingBytesFailsTheWrite)
{
    const QMRFFile small = *QMRFFile::parse(readFixture(QStringLiteral("greeting-card.qmrf")));
    const QMRFFile large = largeDocument();
    struct Case {
        const char* name;
        const QMRFFile& file;
        qint64 limit;
    };
    const Case cases[] = {
        {"small, nothing taken", small, 0},
        {"small, cut short", small, 1000},
        {"large, first chunk cut short", large, 100'000},
        {"large, after some chunks", large, 2'500'000},
        {"large, all but the last byte", large, serialized(large).size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingDevice device(c.limit);
        const auto written = c.file.serialize(device);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().domain, QStringLiteral("QMRFSerializationError"));
        EXPECT_TRUE(written.error().description.contains(QStringLiteral("No space left on device")))
            << written.error().description.toStdString();
        EXPECT_LE(device.taken, c.limit);
    }

    // A device that is not open for writing takes nothing.
    RecordingDevice closed;
    closed.close();
    EXPECT_FALSE(small.serialize(closed));
    EXPECT_TRUE(closed.bytes.isEmpty());
}
