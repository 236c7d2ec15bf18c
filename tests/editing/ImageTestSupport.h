#pragma once

// Pictures, a library folder with a fake web service, and waiting for the
// controller's background work, for the tests of site images, inserted
// images, frame pictures and saving.
#include "EditingTestSupport.h"

#include "document/SiteLookup.h"
#include "library/SiteArtwork.h"

#include <QBuffer>
#include <QDir>
#include <QFutureInterface>
#include <QMutex>
#include <QSemaphore>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <stdexcept>

namespace testimages {

using namespace testedit;

inline QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Red, green, blue and yellow quarters, clockwise from the top left.
inline QImage quadrants(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            QColor c = y < h ? (x < w ? QColor(Qt::red) : QColor(Qt::green))
                             : (x < w ? QColor(Qt::yellow) : QColor(Qt::blue));
            image.setPixelColor(x, y, c);
        }
    }
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A PNG without the resolution chunk Qt always writes.
inline QByteArray pngWithoutResolution(const QImage& image)
{
    const QByteArray png = encoded(image);
    QByteArray out = png.left(8);
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = (quint32(quint8(png[at])) << 24) | (quint32(quint8(png[at + 1])) << 16)
                               | (quint32(quint8(png[at + 2])) << 8) | quint32(quint8(png[at + 3]));
        const qsizetype whole = 12 + qsizetype(length);
        if (png.mid(at + 4, 4) != "pHYs")
            out += png.mid(at, whole);
        at += whole;
    }
    return out;
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return closeColour(a, b, tolerance);
}

template <typename Condition>
bool waitFor(Condition condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// A library folder with a "Graphics" folder, and a fake web service that
// answers from a table, records what it was asked for (from any thread) and
// can hold an answer until the test lets it go.
class FakeLibrary {
public:
    FakeLibrary() { QDir().mkpath(graphics(QStringLiteral("Clipart"))); }
    ~FakeLibrary() { releaseAll(); }

    QString root() const { return m_dir.path(); }
    QString folder() const { return m_dir.path() + QStringLiteral("/Backup"); }
    QString graphics(const QString& relative) const { return folder() + QStringLiteral("/Graphics/") + relative; }

    void serve(const QString& servicePath, const QByteArray& bytes) { m_server.insert(servicePath, bytes); }
    // Answers for this path wait until release().
    void hold(const QString& servicePath) { m_held.insert(servicePath); }
    void release() { m_gate->release(1); }
    void releaseAll() { m_gate->release(1000); }

    QStringList asked() const
    {
        QMutexLocker lock(&m_mutex);
        return m_asked;
    }
    void clearAsked()
    {
        QMutexLocker lock(&m_mutex);
        m_asked.clear();
    }

    SiteArtwork::Environment environment()
    {
        SiteArtwork::Environment environment;
        environment.libraryFolder = [this] { return std::optional<QString>(folder()); };
        environment.download = [this, gate = m_gate](const QString& path) {
            {
                QMutexLocker lock(&m_mutex);
                m_asked << path;
            }
            // Called on a pool thread; a held answer waits for the gate there.
            if (m_held.contains(path))
                gate->acquire();
            if (!m_server.contains(path))
                return QtFuture::makeExceptionalFuture<QByteArray>(
                    std::make_exception_ptr(std::runtime_error("not on the server")));
            return QtFuture::makeReadyFuture(m_server.value(path));
        };
        return environment;
    }

private:
    QTemporaryDir m_dir;
    QHash<QString, QByteArray> m_server;
    QSet<QString> m_held;
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>(0);
    mutable QMutex m_mutex;
    QStringList m_asked;
};

inline QMRFFile::Resource::GraphicData::DataEntry dataEntry(const QString& resID, const QByteArray& bytes,
                                                            const QString& path = {})
{
    QMRFFile::Resource::GraphicData::DataEntry entry;
    entry.resID = resID;
    entry.category = 2;
    entry.dataBase64 = Base64Text::fromBytes(bytes);
    entry.path = path;
    return entry;
}

inline Site graphicSite(const QString& id, const QString& path, qint64 type = 512)
{
    Site site = makeSite(type, id);
    site.miscGraphicFile = path;
    return site;
}

// One document open in editing services of their own (built with the
// options a test gives), with an undo stack for its steps.
class OpenDocumentTest : public ::testing::Test {
protected:
    explicit OpenDocumentTest(EditingServices::Options options) : services(center, std::move(options)) {}

    // Writes `document` into the test's folder and opens it, the stack empty.
    void open(const QMRFFile& document)
    {
        wrapper = openWritten(handler, dir.filePath(QStringLiteral("doc.qmrf")), document);
        ASSERT_TRUE(wrapper);
        stack.clear();
    }

    const Site& site(const QString& id) const
    {
        const auto at = locateSite(id, *handler.qmrfFile());
        EXPECT_TRUE(at) << id.toStdString();
        return handler.qmrfFile()->zedocument.greetingCard.panels[at->panelIndex].sites[at->siteIndex];
    }
    const QList<QMRFFile::Resource::GraphicData::DataEntry>& entries() const
    {
        return handler.qmrfFile()->zedocument.resource.graphicData.entries;
    }

    NotificationCenter center;
    EditingServices services;
    QTemporaryDir dir;
    QMRFFileHandler handler{services};
    QUndoStack stack;
    std::shared_ptr<EditorWrapper> wrapper;
};

} // namespace testimages
