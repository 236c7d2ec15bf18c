#pragma once

#include "QStringPrinter.h"
#include "TestFiles.h"

#include "document/QMRFFile.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/QMRFFileHandler.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <ostream>


namespace testedit {

using Panel = QMRFFile::GreetingCard::Panel;
using Site = Panel::Site;

inline QString fixturePath(const QString& name)
{
    return QStringLiteral(QUILLORY_FIXTURES "/documents/") + name;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    return file.readAll();
}

// A site of `type` with the given id (text sites get no rich text).
inline Site makeSite(qint64 type, const QString& id)
{
    Site site;
    site.type = type;
    site.siteUUID = id;
    site.placement.length = 100;
    site.placement.breadth = 50;
    return site;
}

// A document whose panels hold the given sites.
inline QMRFFile makeDocument(const QList<QList<Site>>& panels)
{
    QMRFFile file;
    auto& card = file.zedocument.greetingCard;
    for (const auto& sites : panels) {
        Panel panel;
        panel.layoutWidth = 2048;
        panel.layoutHeight = 2731;
        panel.sites = sites;
        panel.siteCount = sites.size();
        card.panels.append(panel);
    }
    card.panelCount = card.panels.size();
    return file;
}

// One notification as an observer saw it.
struct Seen {
    QString name;
    QObject* object = nullptr;
    QVariantMap userInfo;
};

// Records every notification posted on a centre.
class Recorder {
public:
    explicit Recorder(NotificationCenter& center)
    {
        center.addObserver(QString(), &m_context, [this](const Notification& n) {
            seen.append({n.name, n.object, n.userInfo});
        });
    }

    QStringList names() const
    {
        QStringList result;
        for (const Seen& s : seen)
            result << s.name;
        return result;
    }

    QList<Seen> named(QLatin1String name) const
    {
        QList<Seen> result;
        for (const Seen& s : seen) {
            if (s.name == name)
                result << s;
        }
        return result;
    }

    QList<Seen> seen;

private:
    QObject m_context;
};

// Runs the event loop until the handler's queued and background work (site
// images, frame pictures) is done.
inline bool settle(const QMRFFileHandler& handler, int timeoutMs = 20000)
{
    auto busy = [&handler] { return handler.hasDeferredWork() || handler.hasBackgroundWork(); };
    QDeadlineTimer deadline(timeoutMs);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!busy()) {
            // Anything the last piece of work queued runs too.
            QCoreApplication::processEvents();
            if (!busy())
                return true;
        }
    } while (!deadline.hasExpired());
    return false;
}

// Writes `document` to `path` and opens it through `handler`, as an editor
// window does, with its queued work done; null (and a failure) when it does
// not open.
inline std::shared_ptr<EditorWrapper> openWritten(QMRFFileHandler& handler, const QString& path,
                                                  const QMRFFile& document)
{
    const auto bytes = document.serialize();
    if (!bytes) {
        ADD_FAILURE() << "the document does not serialize";
        return nullptr;
    }
    writeFile(path, *bytes);
    std::shared_ptr<EditorWrapper> wrapper = handler.openFile(path);
    if (!wrapper) {
        ADD_FAILURE() << "the document does not open";
        return nullptr;
    }
    EXPECT_TRUE(settle(handler));
    return wrapper;
}

// The names of an undo stack's steps, oldest first.
inline QSet<QString> ids(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

inline QStringList stepTexts(const QUndoStack& stack)
{
    QStringList texts;
    for (int i = 0; i < stack.count(); ++i)
        texts << stack.text(i);
    return texts;
}

// A solid page image whose colour tells which panel was rendered.
inline QColor panelColour(int panelIndex)
{
    return QColor::fromHsv((panelIndex * 67) % 360, 200, 220);
}

inline QImage pageImage(int panelIndex, QSize size = {60, 80})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(panelColour(panelIndex));
    return image;
}

// The colour in the middle of an image, for telling thumbnails apart.
inline QColor centreColour(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

inline bool closeColour(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A centre of its own, editing services over it with a short coalescing delay,
// a renderer that paints each panel in its own colour and counts its calls,
// and a temporary folder.
class EditingTest : public ::testing::Test {
protected:
    static EditingServices::Options shortDelay()
    {
        EditingServices::Options options;
        options.notificationDelay = std::chrono::milliseconds(30);
        return options;
    }

    EditingTest() : services(center, shortDelay())
    {
        services.setPageRenderer([this](const QMRFFileHandler&, int panel, double dpi) -> PageDrawing {
            renders.append(panel);
            lastDpi = dpi;
            const QImage image = renderFails ? QImage() : pageImage(panel);
            return [image] { return image; };
        });
    }

    // Copies a fixture into the temporary folder under `name`.
    QString copyFixture(const QString& fixture, const QString& name)
    {
        const QString path = dir.filePath(name);
        writeFile(path, readFile(fixturePath(fixture)));
        return path;
    }

    QString writeDocument(const QMRFFile& document, const QString& name = QStringLiteral("doc.qmrf"))
    {
        const QString path = dir.filePath(name);
        const auto bytes = document.serialize();
        EXPECT_TRUE(bytes);
        writeFile(path, bytes ? *bytes : QByteArray());
        return path;
    }

    NotificationCenter center;
    EditingServices services;
    QTemporaryDir dir;
    QList<int> renders;
    double lastDpi = 0;
    bool renderFails = false;
};

} // namespace testedit
