/*
 * SetUp builds the pieces in the order they depend on each other: an emptied library folder, a
 * listening ContentServer, then an AppServices root whose SOAP client is pointed at that server.
 * The two environment methods supply lambdas that download through this client, so a request ends
 * at the files that serve has put in place. Results land in batchRequests, opened and alerts,
 * while downloads reads the server's own request log. The environments borrow raw pointers and the
 * fixture itself, so whatever is built from them must not be used once TearDown has destroyed the
 * root.
 */
#pragma once

// A temporary library, an in-process content server and an application
// root, with a grid's manager and opener wired to them; every open is
// recorded instead of shown in a window.

#include "LibraryTestSupport.h"
#include "ThumbnailTestSupport.h"

#include "app/AppServices.h"
#include "browsers/CatalogueOpener.h"
#include "browsers/ThumbnailDecoding.h"
#include "editor/EditorDocument.h"
#include "library/LibraryServices.h"
#include "library/ThumbnailCache.h"
#include "library/ThumbnailManager.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QBuffer>
#include <QTest>
#include <QWidget>
#include <QPainter>
#include <QPdfWriter>

namespace browsertest {

// A one-page PDF filled with `color`.
inline QByteArray pdfBytes(const QColor& color)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // With the margins at zero, width() and height() below span the whole sheet: at the writer's
    // default of 1200 dots per inch that is 2400 by 3600 units.
    writer.setPageSize(QPageSize(QSizeF(2, 3), QPageSize::Inch));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    painter.fillRect(QRect(QPoint(), QSize(writer.width(), writer.height())), color);
    // Ending the painter completes the PDF. Without it the bytes would be copied out before the
    // closing part of the document is written.
    painter.end();
    return bytes;
}

// The names of the controls Tab stops at from the focused one, `count` times
// (Shift+Tab when not `forward`): a category row goes by its category's name.
inline QStringList tabStops(int count, bool forward = true)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Each key press moves the focus, so it is read afresh every round. With nothing focused
        // the loop ends early, and the list is then shorter than `count`.
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            break;
        QTest::keyClick(focus, forward ? Qt::Key_Tab : Qt::Key_Backtab);
        // A key press that leaves nothing focused adds an empty name, and the next round stops.
        names << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName() : QString());
    }
    return names;
}

// Pixels of `image` within `area` near the colour `wanted`.
inline int pixelsNear(const QImage& image, const QRect& area, const QColor& wanted)
{
    int count = 0;
    // QRect's bottom and right are the last pixels inside it, hence the inclusive comparisons.
    // Clamping lets `area` reach beyond the image, and a null image gives 0.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may differ by at most 23: a wanted red of 200 accepts 177 to 223. Alpha
            // is not compared.
            if (std::abs(c.red() - wanted.red()) < 24 && std::abs(c.green() - wanted.green()) < 24
                && std::abs(c.blue() - wanted.blue()) < 24)
                ++count;
        }
    }
    return count;
}

inline QByteArray fixture(const QString& name)
{
    return readAll(QStringLiteral(QUILLORY_FIXTURES "/documents/") + name);
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LibraryLocation::setApplicationSupportProvider(nullptr);
        library = *BackupService::backupFolderURL();
        // The folder above the library goes too, so nothing an earlier test left beside the
        // library is seen by the next one.
        QDir(QFileInfo(library).absolutePath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(library));
        ASSERT_TRUE(served.isValid());
        ASSERT_TRUE(folder.isValid());
        server = std::make_unique<ContentServer>(served.path());
        // Port 0 lets the system pick a free port, so the endpoint can be read only after this
        // call.
        ASSERT_TRUE(server->listen(0));
        settings = std::make_unique<SettingsStore>(folder.filePath("settings.conf"));
        AppServices::Options options;
        // The root gets plain pointers to the notification center and the settings, which stay
        // owned by the fixture and must outlive it.
        options.center = &center;
        options.settings = settings.get();
        options.startFonts = false;
        root = std::make_unique<AppServices>(std::move(options));
        soap().setEndpoint(server->endpoint());
        soap().setTransferTimeout(std::chrono::milliseconds(5000));
        cache = std::make_unique<ThumbnailCache>(std::nullopt, [] { return QDateTime::currentDateTimeUtc(); });

        // "Birthday": Balloons and Cake, and "Kids" with Dinosaur and
        // "Rocket & Stars", whose thumbnail the server leaves out. Cake's
        // thumbnail is a PDF page.
        birthday = thumbtest::category("Birthday", {"Cake.qmrf", "Balloons.qmrf"},
                                       {thumbtest::category("Birthday/Kids", {"Rocket & Stars.qmrf", "Dinosaur.qmrf"})});
        serve("Layouts/Birthday/Balloons.jpg", thumbtest::pngBytes(1, QSize(40, 30)));
        // The path ends in .jpg but the bytes are a PDF, so decoding has to go by the content and
        // not by the extension.
        serve("Layouts/Birthday/Cake.jpg", pdfBytes(Qt::red));
        serve("Layouts/Birthday/Kids/Dinosaur.jpg", thumbtest::pngBytes(3, QSize(30, 40)));
    }

    void TearDown() override
    {
        // The documents were made by the root, so they are released before it.
        opened.clear();
        root.reset();
        LibraryLocation::setApplicationSupportProvider(nullptr);
    }

    SOAPService& soap() const { return root->library().soap(); }
    void serve(const QString& path, const QByteArray& bytes) { writeFile(served.filePath(path), bytes); }
    // Starts from default faults each time, so a second call replaces the first one's changes
    // instead of adding to them.
    void setFaults(const std::function<void(ContentServer::Faults&)>& change)
    {
        ContentServer::Faults f;
        change(f);
        server->setFaults(f);
    }

    ThumbnailManager::Environment managerEnvironment()
    {
        ThumbnailManager::Environment env;
        env.cache = cache.get();
        env.libraryFolder = [] { return LibraryLocation::backupFolder(); };
        SOAPService* client = &soap();
        env.downloadBatch = [this, client](const QStringList& paths) {
            // Counts calls, not paths: one batch of five thumbnails raises it by one.
            ++batchRequests;
            return client->downloadImageDataBatch(SOAPService::catalogueProductID,
                                                  QLatin1String(SOAPService::standardProductLine), paths);
        };
        env.decodeImage = &ThumbnailDecoding::decode;
        return env;
    }

    CatalogueOpener::Environment openingEnvironment()
    {
        CatalogueOpener::Environment env;
        env.libraryFolder = [] { return LibraryLocation::backupFolder(); };
        SOAPService* client = &soap();
        env.download = [client](const QString& path, SOAPService::ProgressHandler progress) {
            return client->downloadImageData(0, QLatin1String(SOAPService::standardProductLine), path,
                                             std::move(progress));
        };
        env.workers = &root->library().workers();
        env.makeDocument = [this] { return root->makeDocument(); };
        // Takes over the document and keeps it alive in `opened`, where a test can inspect it.
        env.openEditor = [this](std::unique_ptr<EditorDocument> document) { opened.push_back(std::move(document)); };
        env.alert = [this](const QString& title, const QString& text, const QString& reason) {
            alerts.append({title, text, reason});
        };
        return env;
    }

    // The designs the server was asked for, by path (an opened design fetches
    // its pictures too).
    QStringList downloads() const
    {
        QStringList paths;
        for (const auto& request : server->requests()) {
            // Only the first path decides whether a request counts. value(0) gives an empty string
            // for a request without paths, which is then left out.
            if (request.operation == QLatin1String("DownloadImageDataMAC") && request.paths.value(0).endsWith(".qmrf"))
                paths << request.paths;
        }
        return paths;
    }

    QString libraryFile(const QString& relative) const { return library + QLatin1Char('/') + relative; }

    struct Alert {
        QString title, text, reason;
    };

    QString library;
    QTemporaryDir served;
    QTemporaryDir folder;
    std::unique_ptr<ContentServer> server;
    // Declared before `root`, which is given its address, and therefore destroyed after it.
    NotificationCenter center;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppServices> root;
    std::unique_ptr<ThumbnailCache> cache;
    ContentCategory birthday;
    int batchRequests = 0;
    std::vector<std::unique_ptr<EditorDocument>> opened;
    QList<Alert> alerts;
};

} // namespace browsertest
