/*
 * Starts the built command-line tool as a child process and checks its roundtrip, dump and
 * richtext commands by exit code, printed output and the files they leave. Most runs go through
 * one helper that waits for the tool and hands back its standard output; the full-device case
 * starts the process itself, because it has to redirect that output. Inputs are fixtures, or
 * designs built in memory and written to a temporary folder, and such a file must be closed before
 * the tool opens it. Printed JSON is parsed again for checking, except where the order of keys
 * matters.
 */
#include "DocumentTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace testdoc;

namespace {

const QString tool = QStringLiteral(QUILLORY_BINARY_DIR "/tools/qmrf-tool/qmrf-tool");

// Blocks until the tool ends, for at most 60 seconds, and returns only what it wrote to standard
// output. Standard error is dropped here, so a test that needs the reason for a failure has to run
// the process itself. A caller that passes no exitCode learns of a failure only from the output.
QByteArray run(const QStringList& args, int* exitCode = nullptr)
{
    QProcess process;
    process.start(tool, args);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

} // namespace

TEST(QmrfToolDocument, RoundtripWritesWhatTheWriterWrites)
{
    QTemporaryDir dir;
    const QStringList names = QDir(fixturePath(QString())).entryList({QStringLiteral("*.qmrf")});
    // The folder listing decides what is tested, so a new fixture is covered as soon as it is
    // added. Without this check an empty listing would let the loop below pass without running the
    // tool once.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString out = dir.filePath(name);
        int code = -1;
        run({QStringLiteral("roundtrip"), fixturePath(name), out}, &code);
        ASSERT_EQ(code, 0);
        QFile written(out);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const auto document = QMRFFile::parse(written.readAll());
        ASSERT_TRUE(document);
        // Both sides are parsed and compared by content, not byte by byte, so a fixture laid out
        // differently from the writer's own form still passes as long as nothing in it is lost or
        // changed.
        EXPECT_TRUE(document->hasSameContent(*QMRFFile::parse(readFixture(name))));
    }
    // From here on failure is expected, so the code starts at 0, the value the check rejects,
    // where the loop above started at -1 for the same reason. The input named next does not exist,
    // and the tool must not create the output file for it.
    int code = 0;
    run({QStringLiteral("roundtrip"), dir.filePath(QStringLiteral("missing.qmrf")), dir.filePath(QStringLiteral("x"))},
        &code);
    EXPECT_NE(code, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));

    // A file that cannot be written is a failure, and leaves nothing behind.
    const QString unwritable = dir.filePath(QStringLiteral("missing folder/out.qmrf"));
    code = 0;
    run({QStringLiteral("roundtrip"), fixturePath(names.first()), unwritable}, &code);
    EXPECT_NE(code, 0);
    EXPECT_FALSE(QFile::exists(unwritable));
}

TEST(QmrfToolDocument, DumpPrintsTheModelAsJson)
{
    int code = -1;
    const QByteArray out = run({QStringLiteral("dump"), fixturePath(QStringLiteral("greeting-card.qmrf"))}, &code);
    ASSERT_EQ(code, 0);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject doc = root[QStringLiteral("zedocument")].toObject();
    EXPECT_EQ(doc[QStringLiteral("modelType")].toString(), QStringLiteral("ZEGC"));
    const QJsonObject card = doc[QStringLiteral("greetingCard")].toObject();
    EXPECT_EQ(card[QStringLiteral("projectType")].toString(), QStringLiteral("Greeting Card"));
    const QJsonArray panels = card[QStringLiteral("panels")].toArray();
    ASSERT_EQ(panels.size(), 4);
    const QJsonObject frame = panels[1].toObject()[QStringLiteral("sites")].toArray()[0].toObject();
    // An exact comparison of doubles works here because 1.75 is a sum of powers of two and
    // survives printing and parsing unchanged.
    EXPECT_EQ(frame[QStringLiteral("photoPlacement")].toObject()[QStringLiteral("scale")].toDouble(), 1.75);
    const QJsonObject image = doc[QStringLiteral("resource")].toObject()[QStringLiteral("thumbnails")]
                                  .toArray()[0].toObject()[QStringLiteral("image")].toObject();
    EXPECT_EQ(image[QStringLiteral("text")].toObject()[QStringLiteral("length")].toInt(), 1200);
    // Embedded data is summed up in the dump by a length and a checksum. Only the checksum's width
    // is checked: 32 bits in hexadecimal, with leading zeros kept, are 8 digits.
    EXPECT_EQ(image[QStringLiteral("text")].toObject()[QStringLiteral("crc32")].toString().size(), 8);
}

// A calendar's kind and first month are in the dump under a key of their
// own; a document that keeps none has no such key.
TEST(QmrfToolDocument, DumpShowsACalendarsKindAndFirstMonth)
{
    QTemporaryDir dir;
    auto document = QMRFFile::parse(readFixture(QStringLiteral("greeting-card.qmrf")));
    ASSERT_TRUE(document);
    const QString plain = dir.filePath(QStringLiteral("plain.qmrf"));
    const QString calendar = dir.filePath(QStringLiteral("calendar.qmrf"));
    // The calendar design is a copy of the plain one that differs in a single field, so a
    // difference between the two dumps can only come from that field.
    QMRFFile withCalendar = *document;
    withCalendar.zedocument.calendarSetup = QMRFFile::CalendarSetup{"monthlyTemplate", "P14_972024", "2027-05"};
    for (const auto& [path, file] : {std::pair(plain, *document), std::pair(calendar, withCalendar)}) {
        // The file object lives for one turn of the loop, and its destructor flushes and closes
        // it. That has to happen before the tool is started below, or it could read a short file.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.serialize().value());
    }
    int code = -1;
    const QJsonObject dumped =
        QJsonDocument::fromJson(run({QStringLiteral("dump"), calendar}, &code)).object()[QStringLiteral("zedocument")].toObject();
    ASSERT_EQ(code, 0);
    EXPECT_EQ(dumped[QStringLiteral("calendarSetup")].toObject(),
              (QJsonObject{{QStringLiteral("kind"), QStringLiteral("monthlyTemplate")},
                           {QStringLiteral("design"), QStringLiteral("P14_972024")},
                           {QStringLiteral("start"), QStringLiteral("2027-05")}}));
    EXPECT_EQ(dumped[QStringLiteral("modelType")].toString(), QStringLiteral("ZEGC")) << "the other keys as they were";
    const QJsonObject without =
        QJsonDocument::fromJson(run({QStringLiteral("dump"), plain})).object()[QStringLiteral("zedocument")].toObject();
    EXPECT_FALSE(without.contains(QStringLiteral("calendarSetup")));
    // An empty object would also lack the calendar key, so this check shows that the second dump
    // really ran and was parsed.
    EXPECT_TRUE(without.contains(QStringLiteral("modelType")));
}

// The stacking order and groups a file keeps are in the dump as written,
// after the keys that were there before; a file that keeps none has no such
// key.
TEST(QmrfToolDocument, DumpShowsTheStoredArrangement)
{
    QTemporaryDir dir;
    QMRFFile document;
    QMRFFile arranged;
    // The id with a quote in it makes the dump escape its strings. The outer group lists sun,
    // text, a"b while the stacking order is sun, a"b, text, so a dump that sorted members or put
    // them in stacking order would fail. The inner group's members also belong to the outer one.
    arranged.zedocument.arrangement =
        QMRFFile::Arrangement{{"sun", "a\"b", "text"}, {{"outer", {"sun", "text", "a\"b"}}, {"inner", {"text", "sun"}}}};
    const QString plain = dir.filePath(QStringLiteral("plain.qmrf"));
    const QString stacked = dir.filePath(QStringLiteral("arranged.qmrf"));
    for (const auto& [path, file] : {std::pair(plain, document), std::pair(stacked, arranged)}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.serialize().value());
    }
    int code = -1;
    const QByteArray out = run({QStringLiteral("dump"), stacked}, &code);
    ASSERT_EQ(code, 0);
    const QJsonObject dumped = QJsonDocument::fromJson(out).object()[QStringLiteral("zedocument")].toObject();
    const QJsonObject expected{
        {QStringLiteral("order"), QJsonArray{"sun", "a\"b", "text"}},
        {QStringLiteral("groups"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), "outer"}, {QStringLiteral("members"), QJsonArray{"sun", "text", "a\"b"}}},
                    QJsonObject{{QStringLiteral("id"), "inner"}, {QStringLiteral("members"), QJsonArray{"text", "sun"}}}}}};
    EXPECT_EQ(dumped[QStringLiteral("arrangement")].toObject(), expected);
    // A parsed QJsonObject does not keep the order of keys in the text, so the order is checked by
    // position in the raw output.
    EXPECT_LT(out.indexOf("\"modelType\""), out.indexOf("\"arrangement\"")) << "added after the keys of before";
    const QJsonObject without =
        QJsonDocument::fromJson(run({QStringLiteral("dump"), plain})).object()[QStringLiteral("zedocument")].toObject();
    EXPECT_FALSE(without.contains(QStringLiteral("arrangement")));
    EXPECT_TRUE(without.contains(QStringLiteral("modelType")));
}

TEST(QmrfToolDocument, DumpShowsRichTextAsTheRichtextCommandDoes)
{
    // The first text site's archive, printed by both commands, must agree.
    QFile file(fixturePath(QStringLiteral("greeting-card.qmrf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray document = file.readAll();
    const qsizetype open = document.indexOf("<KeyedData>");
    ASSERT_GE(open, 0);
    // The archive is cut out of the raw XML by searching for its tags, without the library's
    // reader. The text between the first opening tag and the next closing tag is what the richtext
    // command gets as a file.
    const qsizetype start = open + qsizetype(strlen("<KeyedData>"));
    const QByteArray archive = document.mid(start, document.indexOf("</KeyedData>", start) - start);
    QTemporaryDir dir;
    QFile base64(dir.filePath(QStringLiteral("text.b64")));
    ASSERT_TRUE(base64.open(QIODevice::WriteOnly));
    base64.write(archive);
    base64.close();

    int code = -1;
    const QJsonObject printed = QJsonDocument::fromJson(run({QStringLiteral("richtext"), base64.fileName()}, &code)).object();
    ASSERT_EQ(code, 0);
    const QJsonObject dumped = QJsonDocument::fromJson(run({QStringLiteral("dump"), fixturePath(QStringLiteral("greeting-card.qmrf"))}))
                                   .object()[QStringLiteral("zedocument")].toObject();
    QJsonObject firstText;
    for (const QJsonValue& panel : dumped[QStringLiteral("greetingCard")].toObject()[QStringLiteral("panels")].toArray()) {
        for (const QJsonValue& site : panel.toObject()[QStringLiteral("sites")].toArray()) {
            // Panels and sites are walked in document order and only the first keyedData object is
            // kept, which has to be the one the text search above found first in the XML.
            if (firstText.isEmpty() && site.toObject()[QStringLiteral("keyedData")].isObject())
                firstText = site.toObject()[QStringLiteral("keyedData")].toObject();
        }
    }
    // Two empty objects would compare equal, so the printed one must hold something before the
    // comparison means anything.
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_EQ(firstText, printed);
}

// A design of thousands of sites goes out as it is made, in pieces that make
// one JSON document; output that cannot be written is a failure, with its reason.
TEST(QmrfToolDocument, DumpOfManySitesIsOneDocumentAndAFullOutputFails)
{
    QMRFFile design = *QMRFFile::parse(readFixture(QStringLiteral("greeting-card.qmrf")));
    auto& sites = design.zedocument.greetingCard.panels[0].sites;
    ASSERT_FALSE(sites.isEmpty());
    // Taken by value, because appending to the list may move its elements and leave a reference
    // dangling.
    const auto first = sites.first();
    constexpr int copies = 3000; // several megabytes of JSON
    for (int i = 0; i < copies; ++i) {
        auto copy = first;
        copy.siteUUID = QStringLiteral("COPY-%1").arg(i);
        sites.append(copy);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.qmrf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(design.serialize(file));
    }
    // Counted after the loop, so it is the sites the fixture's first panel had plus the 3000
    // copies. The last copy carries the id COPY-2999, which shows further down that the end of the
    // output arrived too.
    const qsizetype expected = sites.size();

    int code = -1;
    const QByteArray out = run({QStringLiteral("dump"), path}, &code);
    ASSERT_EQ(code, 0);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray dumped = root[QStringLiteral("zedocument")].toObject()[QStringLiteral("greetingCard")]
                                  .toObject()[QStringLiteral("panels")].toArray()[0].toObject()[QStringLiteral("sites")]
                                  .toArray();
    ASSERT_EQ(dumped.size(), expected);
    EXPECT_EQ(dumped.last().toObject()[QStringLiteral("siteUUID")].toString(), QStringLiteral("COPY-%1").arg(copies - 1));

    // On Linux /dev/full accepts an open and fails each write as a full disk would. Where the
    // device is absent the test is reported as skipped, although the part about many sites has
    // already been checked by then.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full to write into";
    QProcess full;
    // The redirection has to be set before the start. It ties the tool's standard output directly
    // to the device, so the write fails inside the tool and not in this process.
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(tool, {QStringLiteral("dump"), path});
    ASSERT_TRUE(full.waitForFinished(60000));
    EXPECT_EQ(full.exitCode(), 1);
    EXPECT_TRUE(full.readAllStandardError().contains("cannot write")) << "says why";
}
