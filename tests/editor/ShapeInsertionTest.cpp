#include "EditorWindowFixture.h"

#include "browsers/ThumbnailDragOut.h"
#include "canvas/CanvasScene.h"
#include "canvas/InsertedPicture.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "library/ContentType.h"
#include "library/NotificationNames.h"
#include "WaitFor.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

using namespace testeditor;
using Site = QMRFFile::GreetingCard::Panel::Site;

namespace {

using testwait::waitFor;

// A one-page PDF of `points`, a black star-like mark on white.
QByteArray shapePdf(QSizeF points)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, writer.width() / 2, writer.height() / 2), Qt::black);
    painter.end();
    return bytes;
}

} // namespace

class ShapeInsertionTest : public EditorWindowFixture {
protected:
    void SetUp() override
    {
        EditorWindowFixture::SetUp();
        // Where the library keeps its basic shapes.
        shape = folder.filePath("Backup/Graphics/Basic Shapes/Stars/Star.pdf");
        QDir().mkpath(QFileInfo(shape).absolutePath());
        QFile file(shape);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(shapePdf(QSizeF(144, 72)));
        file.close();
        window = openKey(write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
        ASSERT_TRUE(window);
    }

    QList<Site> sites() const { return sitesOf(window); }
    CanvasScene& scene() const { return window->editorView()->mainContent().scene(); }

    // The sites added since `before`, once `count` of them have come.
    QList<Site> added(qsizetype before, qsizetype count)
    {
        EXPECT_TRUE(waitFor([&] { return sites().size() >= before + count; }));
        QTest::qWait(20);
        return sites().mid(before);
    }

    QString shape;
    EditorWindowController* window = nullptr;
};

TEST_F(ShapeInsertionTest, APdfIsReadAsItsFirstPageSizedInPoints)
{
    QString error;
    const auto picture = InsertedPicture::read(shape, &error);
    ASSERT_TRUE(picture) << qPrintable(error);
    EXPECT_NEAR(picture->pointSize().width(), 144.0, 0.5);
    EXPECT_NEAR(picture->pointSize().height(), 72.0, 0.5);
    const QString broken = folder.filePath("broken.pdf");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 but nothing more");
    file.close();
    EXPECT_FALSE(InsertedPicture::read(broken, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ShapeInsertionTest, AnInsertedShapeAndADroppedPdfBecomeShapeSites)
{
    struct Case {
        const char* what;
        std::function<void()> insert;
    };
    const Case cases[] = {
        {"InsertGraphic",
         [&] {
             center.post(QLatin1String(NotificationNames::InsertGraphic),
                         {{QStringLiteral("filePath"), shape},
                          {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)},
                          {QStringLiteral("siteType"), QVariant::fromValue(Site::SiteType::shape)}});
         }},
        {"file dropped on the canvas",
         [&] {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(shape)});
             EXPECT_TRUE(scene().dropOnCanvas(data));
         }},
        {"the picker's drag dropped on the canvas",
         [&] {
             ThumbnailDragOut::Environment env;
             env.localFile = [this](const ThumbnailItem&, ThumbnailDragOut::SiteType) -> std::optional<QString> {
                 return shape;
             };
             ThumbnailDragOut dragOut(ContentType::graphics, ThumbnailDragOut::SiteType::shape, env);
             ThumbnailItem item;
             item.contentFile.id = QUuid::createUuid();
             item.contentFile.name = "Star.jpg";
             item.relativeCategoryPath = "Basic Shapes/Stars";
             item.image = QImage(10, 10, QImage::Format_ARGB32);
             item.image.fill(Qt::yellow);
             std::unique_ptr<QMimeData> data(dragOut.begin(item));
             ASSERT_TRUE(data);
             EXPECT_TRUE(scene().dropOnCanvas(*data));
             dragOut.end();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = sites().size();
        c.insert();
        const QList<Site> now = added(before, 1);
        ASSERT_EQ(now.size(), 1);
        EXPECT_EQ(now[0].siteType(), Site::SiteType::shape);
        EXPECT_EQ(now[0].miscGraphicName.value_or(QString()), "Star.pdf");
        EXPECT_EQ(now[0].photoOriginalPath.value_or(QString()), shape);
        // Sized from the page's 144 × 72 points.
        EXPECT_NEAR(now[0].placement.length / now[0].placement.breadth, 2.0, 0.05);
    }
}
