/*
 * Runs the tool's library preview command against a local server and checks the panel images it
 * writes, the JSON it prints and its exit codes. designBytes() builds designs in which a chosen
 * number of panels have a stored preview, and SetUp() serves them beside a content tree that names
 * them. Each preview() call then downloads a design into the tool's own home and writes one PNG
 * per panel to a folder. The designs differ so that panels come from a stored preview, from
 * drawing or from a substitute symbol, or the command fails.
 */
#include "LibraryTestSupport.h"

#include "document/QMRFFile.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// `panels` panels of 2048 × 2731 layout units, the first `stored` with a
// stored preview of 24 × 32.
QByteArray designBytes(int panels, int stored, double layoutInch = 4096.0)
{
    QMRFFile file;
    auto& doc = file.zedocument;
    doc.modelType = ModelType::greetingCard;
    doc.greetingCard.projectType = ProjectType::greetingCard;
    doc.greetingCard.panelCount = panels;
    doc.greetingCard.layoutInch = layoutInch;
    // Panels are numbered from 0, so with stored = 2 panels 0 and 1 get a preview and the rest
    // have to be drawn.
    for (int p = 0; p < panels; ++p) {
        QMRFFile::GreetingCard::Panel panel;
        panel.layoutWidth = 2048;
        panel.layoutHeight = 2731;
        doc.greetingCard.panels.append(panel);
        if (p < stored)
            doc.resource.thumbnails.append({{p, Base64Text::fromBytes(png(QSize(24, 32)))}, p});
    }
    return *file.serialize();
}

} // namespace

// qmrf-tool library preview, in a home of its own against the in-process server.
class PreviewCommandTest : public LibraryTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since serve() and the endpoint used below depend on its
        // server.
        LibraryTest::SetUp();
        for (const auto& row : BackupService::requiredFiles())
            serve(row.appPath, "x");
        serve("Layouts/ContentTree.xml",
              R"(<ContentTree><category name="Birthday" path="Birthday" hascontent="yes">)"
              R"(<contentfile name="Card.qmrf"/><contentfile name="Undrawable.qmrf"/><contentfile name="Junk.qmrf"/>)"
              R"(</category></ContentTree>)");
        // Four panels with two stored previews cover both sources in one design. Undrawable has no
        // stored preview and 0 layout units to the inch, so its panel has no usable size in inches
        // and falls back to the symbol.
        serve("Layouts/Birthday/Card.qmrf", designBytes(4, 2));
        serve("Layouts/Birthday/Undrawable.qmrf", designBytes(1, 0, 0.0));
        serve("Layouts/Birthday/Junk.qmrf", "no design at all");
    }

    ToolRun preview(const QStringList& args)
    {
        return runQmrfTool(home, QStringList{"library", "preview"} + args + QStringList{"--endpoint", server->endpoint()},
                           {.timeoutMs = 60000});
    }
    QString toolLibrary() const { return home.filePath("data/Tallowby Quillory v23/Backup"); }

    QTemporaryDir home;
    QTemporaryDir out;
};

TEST_F(PreviewCommandTest, WritesEachPanelAndSaysWhereItCameFrom)
{
    struct Case {
        const char* name;
        QStringList sources;
    };
    for (const Case& c : {Case{"Card.qmrf", {"stored", "stored", "rendered", "rendered"}}, Case{"Undrawable.qmrf", {"symbol"}}}) {
        // Each case has a folder of its own, because both write a panel-0.png.
        const QString folder = out.filePath(c.name);
        const ToolRun run = preview({"Layouts", "Birthday", c.name, folder});
        ASSERT_EQ(run.exitCode, 0) << c.name << qPrintable(run.err);
        const QStringList lines = run.out.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 1) << qPrintable(run.out);
        const QJsonArray images = QJsonDocument::fromJson(lines[0].toUtf8()).object().value("images").toArray();
        // Has to be fatal: the loop below uses i to index c.sources as well.
        ASSERT_EQ(images.size(), c.sources.size()) << c.name;
        for (int i = 0; i < images.size(); ++i) {
            const QJsonObject image = images[i].toObject();
            EXPECT_EQ(image.value("source").toString(), c.sources[i]) << c.name << i;
            const QImage written(QDir(folder).filePath(QStringLiteral("panel-%1.png").arg(i)));
            ASSERT_FALSE(written.isNull()) << c.name << i;
            const QJsonArray size = image.value("size").toArray();
            EXPECT_EQ(QSize(size[0].toInt(), size[1].toInt()), written.size()) << c.name << i;
        }
    }
    // Stored previews keep their size; the drawn panel is 72 dpi of its inches.
    const QImage drawn(QDir(out.filePath("Card.qmrf")).filePath("panel-2.png"));
    // Panel 2 is the first without a stored preview. At 4096 layout units to the inch it is 2048 /
    // 4096 = 0.5 inch wide and 2731 / 4096 = 0.667 inch high, which at 72 dpi gives 36 × 48.
    EXPECT_EQ(drawn.size(), QSize(36, 48));
    EXPECT_TRUE(QFileInfo::exists(toolLibrary() + "/Layouts/Birthday/Card.qmrf"));
}

TEST_F(PreviewCommandTest, FailuresExitWithTheirMessage)
{
    const ToolRun junk = preview({"Layouts", "Birthday", "Junk.qmrf", out.path()});
    EXPECT_EQ(junk.exitCode, 1);
    EXPECT_FALSE(junk.err.trimmed().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(toolLibrary() + "/Layouts/Birthday/Junk.qmrf")) << "the unparsable file was kept";

    // The content tree doesn't name this file and the server has no such path; the message must
    // say which file was asked for.
    const ToolRun missing = preview({"Layouts", "Birthday", "Nothing.qmrf", out.path()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("Nothing.qmrf")) << qPrintable(missing.err);

    // Exit code 2 stands for arguments the command rejects, here a section other than Layouts and
    // a missing output folder. The failures above, with well-formed arguments, give 1.
    const ToolRun graphics = preview({"Graphics", "Birthday", "Card.qmrf", out.path()});
    EXPECT_EQ(graphics.exitCode, 2);
    const ToolRun tooFew = preview({"Layouts", "Birthday", "Card.qmrf"});
    EXPECT_EQ(tooFew.exitCode, 2);
}
