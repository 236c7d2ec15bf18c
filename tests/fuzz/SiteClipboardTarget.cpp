// The clipboard payload of a site, through the paste of the document
// controller as the editor does it. Whatever another program put under our
// type, a paste either refuses it and leaves the document alone, or adds one
// site that the document saves and reads back with it (settled after that
// save), and that undo takes away again.
#include "FuzzTargets.h"

#include "document/QMRFFile.h"
#include "editing/EditingServices.h"
#include "editing/QMRFFileHandler.h"
#include "platform/NotificationCenter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUndoStack>

namespace {

using Panel = QMRFFile::GreetingCard::Panel;
using Site = Panel::Site;

struct Editor {
    NotificationCenter center;
    EditingServices services{center};
    QMRFFileHandler handler{services};
    QMRFFile document;
};

Editor* g_editor = nullptr;

// One page with a frame whose picture the document holds, so that a pasted
// frame naming that picture gets a copy of its own.
QMRFFile baseDocument()
{
    QMRFFile file;
    auto& card = file.zedocument.greetingCard;
    Panel panel;
    panel.layoutWidth = 2048;
    panel.layoutHeight = 2731;
    Site frame;
    frame.type = qint64(Site::SiteType::frame);
    frame.status = 2560 + 4096;
    frame.siteUUID = QStringLiteral("FRAME-1");
    frame.placement = {400, 300, {1000, 1000}, 0, 0, 0, 1, 0};
    frame.photoUUID = QStringLiteral("PHOTO-1");
    frame.photoPlacement = Site::PhotoPlacement{{0, 0}, 1, 0};
    panel.sites = {frame};
    panel.siteCount = 1;
    card.panels = {panel};
    card.panelCount = 1;
    file.zedocument.resource.graphicData.entries = {{QStringLiteral("PHOTO-1"), 1, Base64Text::fromBytes("picture"),
                                                     QStringLiteral("photo.png")}};
    file.zedocument.resource.graphicData.dataCount = 1;
    return file;
}

// Where two byte strings first differ, for the fault's text.
QString firstDifference(const QByteArray& a, const QByteArray& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const qsizetype from = std::max<qsizetype>(0, i - 30);
    return QStringLiteral(" at byte %1: %2 / %3")
        .arg(i)
        .arg(QString::fromUtf8(a.mid(from, 80).toPercentEncoding("<>/=\" ")),
             QString::fromUtf8(b.mid(from, 80).toPercentEncoding("<>/=\" ")));
}

} // namespace

void fuzz::setUpSiteClipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "site_clipboard_fuzzer";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    g_editor = new Editor;
    g_editor->document = baseDocument();
}

QString fuzz::checkSiteClipboard(QByteArrayView bytes)
{
    Editor& editor = *g_editor;
    QMRFFileHandler& handler = editor.handler;
    auto* data = new QMimeData;
    data->setData(QMRFFileHandler::siteClipboardType, QByteArray(bytes.data(), bytes.size()));
    QGuiApplication::clipboard()->setMimeData(data);
    handler.setQmrfFile(editor.document);

    QString fault;
    QUndoStack stack;
    if (!handler.pasteSites(0, &stack)) {
        if (!handler.qmrfFile() || !handler.qmrfFile()->hasSameContent(editor.document))
            fault = QStringLiteral("a refused paste changed the document");
    } else {
        const QMRFFile pasted = *handler.qmrfFile();
        const auto& sites = pasted.zedocument.greetingCard.panels.first().sites;
        const auto written = pasted.serialize();
        const auto read = written ? QMRFFile::parse(*written) : QMRFResult<QMRFFile>(written.error());
        // What the format cannot carry (an empty text where none is usual)
        // is settled by one save: from the first reading on, the bytes stay.
        const auto rewritten = read ? read->serialize() : QMRFResult<QByteArray>(read.error());
        const auto reread = rewritten ? QMRFFile::parse(*rewritten) : QMRFResult<QMRFFile>(rewritten.error());
        const auto settled = reread ? reread->serialize() : QMRFResult<QByteArray>(reread.error());
        if (sites.size() != 2)
            fault = QStringLiteral("a paste added %1 sites").arg(sites.size() - 1);
        else if (!written)
            fault = QStringLiteral("the document with the pasted site does not save: ") + written.error().description;
        else if (!read)
            fault = QStringLiteral("the saved document does not read: ") + read.error().description;
        else if (!settled || *settled != *rewritten)
            fault = QStringLiteral("the saved document does not settle") + firstDifference(*rewritten, settled ? *settled : QByteArray());
        else if (read->zedocument.greetingCard.panels.first().sites.last().siteUUID != sites.last().siteUUID)
            fault = QStringLiteral("the pasted site did not survive the save");
        stack.undo();
        if (fault.isEmpty() && (!handler.qmrfFile() || !handler.qmrfFile()->hasSameContent(editor.document)))
            fault = QStringLiteral("undo did not take the pasted site away");
    }
    QCoreApplication::sendPostedEvents();
    return fault;
}
