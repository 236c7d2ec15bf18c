// The PDF of a document: one page per panel at the panel's physical size,
// the failures named, and pages streamed one at a time.
#include "ExportTestSupport.h"

#include "export/PdfGeneration.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <vector>

using namespace testexport;

namespace {

class PdfGeneration : public ::testing::Test {
protected:
    // Loads what was written into `bytes` as a PDF.
    QPdfDocument& load(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("out%1.pdf").arg(++loaded));
        writeFile(path, bytes);
        EXPECT_EQ(pdf.load(path), QPdfDocument::Error::None);
        return pdf;
    }

    QTemporaryDir dir;
    QPdfDocument pdf;
    int loaded = 0;
};

} // namespace

TEST_F(PdfGeneration, EachPageHasItsPanelsPhysicalSizeAndContent)
{
    // Four panels of different sizes and resolutions in one document: the
    // page size follows each image's resolution, never its pixel count, and
    // changes from page to page.
    struct Case {
        QSize pixels;
        double dotsPerInch;
        QSizeF points;
    };
    const QList<Case> cases = {
        {{2550, 3300}, 300, {612, 792}}, // Letter
        {{3300, 2550}, 300, {792, 612}}, // Letter, landscape
        {{2480, 3508}, 300, {595, 842}}, // A4
        {{612, 792}, 72, {612, 792}},    // Letter at screen resolution
    };
    const QMRFFile document = letterDocument(int(cases.size()));
    QList<double> asked;
    const PageSource pages = [&](int panel, double dotsPerInch) {
        asked << dotsPerInch;
        QImage page = fakePage(panel, cases[panel].pixels, cases[panel].dotsPerInch);
        // The last page is see-through at its foot: white paper shows there.
        if (panel == 3) {
            QPainter painter(&page);
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(QRect(0, 700, 612, 92), Qt::transparent);
        }
        return page;
    };

    QByteArray bytes;
    QBuffer out(&bytes);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QThreadPool pool;
    EXPECT_EQ(generatePDFData(&document, pages, out, &pool), std::nullopt);

    EXPECT_EQ(asked, QList<double>(cases.size(), 300.0));
    QPdfDocument& result = load(bytes);
    ASSERT_EQ(result.pageCount(), cases.size());
    for (int page = 0; page < cases.size(); ++page)
        expectPage(result, page, cases[page].points, panelColour(page));
    const QColor foot = result.render(3, QSize(612, 792)).pixelColor(306, 750);
    EXPECT_TRUE(near(foot, Qt::white)) << foot.name().toStdString();
}

TEST_F(PdfGeneration, FailuresAreNamedAndEveryPanelIsStillTried)
{
    struct Case {
        const char* name;
        int panels; // -1: no document
        QSet<int> failing;
        ExportAlert alert;
    };
    const QString title = QStringLiteral("PDF Generation Failed");
    const QList<Case> cases = {
        {"no document", -1, {}, {title, QStringLiteral("Could not access the required document data.")}},
        {"no panels", 0, {}, {title, QStringLiteral("The document contains no pages to generate a PDF from.")}},
        {"one page", 3, {1}, {title, QStringLiteral("Could not render page 2 of 3, so no PDF was made.")}},
        {"two pages", 4, {0, 3}, {title, QStringLiteral("Could not render pages 1 and 4 of 4, so no PDF was made.")}},
        {"three pages", 5, {0, 2, 3}, {title, QStringLiteral("Could not render pages 1, 3 and 4 of 5, so no PDF was made.")}},
        {"every page", 2, {0, 1}, {title, QStringLiteral("Could not render any document pages successfully to create the PDF.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QMRFFile document = letterDocument(std::max(c.panels, 0));
        QList<int> asked;
        const PageSource pages = [&](int panel, double) {
            asked << panel;
            return c.failing.contains(panel) ? QImage() : letterPage(panel);
        };
        QByteArray bytes;
        QBuffer out(&bytes);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QThreadPool pool;
        const auto failure = generatePDFData(c.panels < 0 ? nullptr : &document, pages, out, &pool);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->alert(), c.alert);
        // Every panel is drawn once, in order, so the alert can name them all.
        QList<int> all;
        for (int i = 0; i < std::max(c.panels, 0); ++i)
            all << i;
        EXPECT_EQ(asked, all);
    }
}

TEST_F(PdfGeneration, PagesAreAliveOneOrTwoAtATimeAndTheFileGrowsPageByPage)
{
    for (const bool drawnAhead : {true, false}) {
        SCOPED_TRACE(drawnAhead ? "drawn ahead" : "drawn in turn");
        // Pages of noise, so each one adds about the same large amount to the
        // file; their pixels are counted while any image still holds them.
        constexpr int panels = 6;
        const QMRFFile document = letterDocument(panels);
        std::atomic<int> alive = 0;
        std::atomic<int> mostAlive = 0;
        QMutex mutex;
        QList<qint64> writtenWhenAsked(panels, -1);

        std::atomic<int> asked = 0;

        // Counts what has been written so far; read from the page source's thread.
        // Drawn ahead, a write waits (a while at most) until the next page is
        // drawn: on a busy machine the worker may otherwise start only once the
        // page in hand is written, and the overlap would go unseen.
        class CountingDevice : public QIODevice {
        public:
            std::atomic<qint64> written = 0;
            const std::atomic<int>* alive = nullptr;
            const std::atomic<int>* asked = nullptr;
            int pages = 0;
            bool awaitNext = false;
            QDeadlineTimer patience{10000};

        protected:
            qint64 readData(char*, qint64) override { return -1; }
            qint64 writeData(const char*, qint64 length) override
            {
                while (awaitNext && *alive < 2 && *asked < pages && !patience.hasExpired())
                    QThread::usleep(100);
                written += length;
                return length;
            }
        } out;
        out.alive = &alive;
        out.asked = &asked;
        out.pages = panels;
        out.awaitNext = drawnAhead;
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));

        // The pixels of a page and the count they keep, released together when
        // the last image that holds them goes.
        struct Pixels {
            std::vector<quint32> data;
            std::atomic<int>* alive;
        };
        const PageSource pages = [&](int panel, double) {
            {
                QMutexLocker lock(&mutex);
                writtenWhenAsked[panel] = out.written;
            }
            ++asked;
            const int width = 850;
            const int height = 1100;
            auto* pixels = new Pixels{std::vector<quint32>(size_t(width) * height), &alive};
            QRandomGenerator(panel).fillRange(pixels->data.data(), pixels->data.size());
            const int now = ++alive;
            for (int most = mostAlive; now > most && !mostAlive.compare_exchange_weak(most, now);) {
            }
            QImage image(reinterpret_cast<uchar*>(pixels->data.data()), width, height, width * 4, QImage::Format_RGB32,
                         [](void* info) {
                             auto* released = static_cast<Pixels*>(info);
                             --*released->alive;
                             delete released;
                         },
                         pixels);
            image.setDotsPerMeterX(3937); // 100 dpi: a Letter page
            image.setDotsPerMeterY(3937);
            return image;
        };

        QThreadPool pool;
        ASSERT_EQ(generatePDFData(&document, pages, out, drawnAhead ? &pool : nullptr), std::nullopt);
        EXPECT_EQ(alive.load(), 0);
        // The page being written and, drawn ahead, the next one.
        EXPECT_EQ(mostAlive.load(), drawnAhead ? 2 : 1);
        // When the last page is asked for, every page but the two latest is
        // already in the file: at least half of it for six equal pages.
        EXPECT_GE(writtenWhenAsked[panels - 1], out.written / 2);
    }
}
