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
        EXPECT_TRUE(document->hasSameContent(*QMRFFile::parse(readFixture(name))));
    }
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
    EXPECT_EQ(frame[QStringLiteral("photoPlacement")].toObject()[QStringLiteral("scale")].toDouble(), 1.75);
    const QJsonObject image = doc[QStringLiteral("resource")].toObject()[QStringLiteral("thumbnails")]
                                  .toArray()[0].toObject()[QStringLiteral("image")].toObject();
    EXPECT_EQ(image[QStringLiteral("text")].toObject()[QStringLiteral("length")].toInt(), 1200);
    EXPECT_EQ(image[QStringLiteral("text")].toObject()[QStringLiteral("crc32")].toString().size(), 8);
}

TEST(QmrfToolDocument, DumpShowsRichTextAsTheRichtextCommandDoes)
{
    // The first text site's archive, printed by both commands, must agree.
    QFile file(fixturePath(QStringLiteral("greeting-card.qmrf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray document = file.readAll();
    const qsizetype open = document.indexOf("<KeyedData>");
    ASSERT_GE(open, 0);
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
            if (firstText.isEmpty() && site.toObject()[QStringLiteral("keyedData")].isObject())
                firstText = site.toObject()[QStringLiteral("keyedData")].toObject();
        }
    }
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_EQ(firstText, printed);
}
