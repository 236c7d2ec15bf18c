// A camera photo of 48 megapixels (8000 x 6000 JPEG) inserted into a
// four-page 5.5 x 8.5 inch card and the card printed at 300 dpi as two
// single-fold sheets, each as `qmrf-tool` runs it: the peak
// resident memory of `qmrf-tool edit` (insert-image, saved) and of
// `qmrf-tool print --pdf`, beside the same runs with a photo of 640 x 480,
// which is the program's own memory. Goal: the photo adds under 400 MB to
// each. Also the 96-megapixel photo (12000 x 8000). Not a Google Benchmark:
// each run is a whole process, measured once.
#include "PrivateHome.h"
#include "ToolRun.h"
#include "document/QMRFFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

// A photo of four coloured quarters, encoded from an indexed picture: a
// quarter of the memory of the colour one it encodes as.
bool writePhoto(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_Indexed8);
    image.setColorTable({qRgb(220, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 220), qRgb(230, 220, 20)});
    const int half = size.width() / 2;
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = image.scanLine(y);
        const uchar left = y < size.height() / 2 ? 0 : 2;
        std::memset(line, left, size_t(half));
        std::memset(line + half, left + 1, size_t(size.width() - half));
    }
    return image.save(path, "JPEG", 80);
}

// A greeting card of four empty 5.5 x 8.5 inch panels at 300 dpi, written at `path`.
bool writeCard(const QString& path)
{
    QMRFFile file;
    auto& card = file.zedocument.greetingCard;
    card.projectType = ProjectType::greetingCard;
    card.cardType = CardType::tallSideCard;
    card.layoutInch = 1000;
    card.dpi = 300;
    for (int i = 0; i < 4; ++i) {
        QMRFFile::GreetingCard::Panel panel;
        panel.layoutWidth = 5500;
        panel.layoutHeight = 8500;
        card.panels.append(panel);
    }
    card.panelCount = card.panels.size();
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && bool(file.serialize(out));
}

// The photo inserted into a new card (on its cover, filling it) and saved,
// then the card printed at 300 dpi.
QPair<ToolRun, ToolRun> insertAndPrint(const QDir& dir, const QString& photo, const QString& name)
{
    const QString card = dir.filePath(name + QStringLiteral(".qmrf"));
    if (!writeCard(card))
        return {};
    const QString script = dir.filePath(name + QStringLiteral(".script"));
    QFile out(script);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(QStringLiteral("insert-image %1\nwait\nsave\n").arg(photo).toUtf8());
    out.close();
    const ToolRun inserted = runTool({QStringLiteral("edit"), card, script});
    const ToolRun printed =
        runTool({QStringLiteral("print"), card, QStringLiteral("--pdf"), dir.filePath(name + QStringLiteral(".pdf"))});
    return {inserted, printed};
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    usePrivateHome(home);
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QDir dir(work.path());
    const struct Photo {
        const char* name;
        QSize size;
    } photos[] = {{"small", {640, 480}}, {"48-megapixel", {8000, 6000}}, {"96-megapixel", {12000, 8000}}};
    QPair<ToolRun, ToolRun> own;
    for (const Photo& photo : photos) {
        const QString path = dir.filePath(QString::fromLatin1(photo.name) + QStringLiteral(".jpg"));
        if (!writePhoto(path, photo.size)) {
            std::printf("%s: the photo could not be written\n", photo.name);
            return 1;
        }
        const QPair<ToolRun, ToolRun> runs = insertAndPrint(dir, path, QString::fromLatin1(photo.name));
        if (runs.first.seconds < 0 || runs.second.seconds < 0) {
            std::printf("%s: qmrf-tool failed (insert %s, print %s)\n", photo.name,
                        runs.first.seconds < 0 ? "failed" : "ok", runs.second.seconds < 0 ? "failed" : "ok");
            continue;
        }
        if (photo.size.width() == 640)
            own = runs;
        std::printf("%s photo: insert %.2f s, peak %.0f MB (%+.0f MB beside the small photo); "
                    "print %.2f s, peak %.0f MB (%+.0f MB) (goal: under +400 MB each)\n",
                    photo.name, runs.first.seconds, runs.first.peakMB, runs.first.peakMB - own.first.peakMB,
                    runs.second.seconds, runs.second.peakMB, runs.second.peakMB - own.second.peakMB);
    }
    return 0;
}
