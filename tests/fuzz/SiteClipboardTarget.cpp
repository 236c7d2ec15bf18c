// The clipboard payload of a site, through the paste of the document
// controller as the editor does it. Whatever another program (or another
// running copy, with the pictures a copy carries) put under our type, a paste
// either refuses it and leaves the document alone, or adds one site that the
// document saves and reads back with it (settled after that save), with every
// picture it names that the copy carried or the document held, and that undo
// takes away again. The payload read once reads the same when written again,
// so what one copy reads, another reads alike.
#include "FuzzTargets.h"

#include "document/QMRFFile.h"
#include "document/SiteClipboard.h"
#include "editing/EditingServices.h"
#include "editing/QMRFFileHandler.h"
#include "platform/NotificationCenter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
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

using Picture = SiteClipboard::Picture;

QStringList resIDsOf(const QList<Picture>& pictures)
{
    QStringList ids;
    for (const Picture& picture : pictures)
        ids << picture.resID;
    return ids;
}

// What differs when the decoded payload is written and read again; empty
// when it reads the same.
QString payloadDifference(const SiteClipboard::Decoded& decoded)
{
    const auto written = SiteClipboard::encode(decoded.site, decoded.pictures);
    if (!written)
        return QStringLiteral("a payload read does not write again: ") + written.error().description;
    const auto again = SiteClipboard::decode(*written);
    if (!again)
        return QStringLiteral("a payload written again does not read: ") + again.error().description;
    const auto site = decoded.site.encode();
    const auto siteAgain = again->site.encode();
    if (!site || !siteAgain || *site != *siteAgain)
        return QStringLiteral("the site reads otherwise when written again");
    if (again->pictures.size() != decoded.pictures.size())
        return QStringLiteral("%1 carried pictures read as %2 when written again")
            .arg(decoded.pictures.size())
            .arg(again->pictures.size());
    for (qsizetype i = 0; i < decoded.pictures.size(); ++i) {
        const Picture& a = decoded.pictures[i];
        const Picture& b = again->pictures[i];
        if (a.resID != b.resID || a.path != b.path || a.category != b.category
            || a.dataBase64.bytes() != b.dataBase64.bytes())
            return QStringLiteral("carried picture \"%1\" reads as \"%2\" when written again")
                .arg(a.resID.toHtmlEscaped(), b.resID.toHtmlEscaped());
    }
    return {};
}

// Which pictures the pasted site names that its document lacks, though the
// copy carried them or the document held them before the paste.
QString missingPictures(const SiteClipboard::Decoded& decoded, const QMRFFile& before, const QMRFFile& after)
{
    const QStringList held = resIDsOf(before.zedocument.resource.graphicData.entries);
    const QStringList carried = resIDsOf(decoded.pictures);
    const QStringList now = resIDsOf(after.zedocument.resource.graphicData.entries);
    const Site& pasted = after.zedocument.greetingCard.panels.first().sites.last();
    QStringList missing;
    for (const QString& id : SiteClipboard::pictureIDs(pasted)) {
        // A frame's picture is its own copy under a new id.
        const QString from = pasted.photoUUID && id == *pasted.photoUUID ? decoded.site.photoUUID.value_or(id) : id;
        if ((held.contains(from) || carried.contains(from)) && !now.contains(id))
            missing << id;
    }
    return missing.join(QStringLiteral(", "));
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
        const auto decoded = SiteClipboard::decode(rawBytes(bytes));
        const auto& data = pasted.zedocument.resource.graphicData;
        const QStringList ids = resIDsOf(data.entries);
        if (sites.size() != 2)
            fault = QStringLiteral("a paste added %1 sites").arg(sites.size() - 1);
        else if (!decoded)
            fault = QStringLiteral("a paste took a payload that does not read: ") + decoded.error().description;
        else if (const QString missing = missingPictures(*decoded, editor.document, pasted); !missing.isEmpty())
            fault = QStringLiteral("the pasted site lacks its pictures: ") + missing;
        else if (data.dataCount != data.entries.size() || QSet<QString>(ids.begin(), ids.end()).size() != ids.size())
            fault = QStringLiteral("the paste left %1 pictures counted as %2, ids %3")
                        .arg(data.entries.size())
                        .arg(data.dataCount)
                        .arg(ids.join(QStringLiteral(", ")));
        else if (!written)
            fault = QStringLiteral("the document with the pasted site does not save: ") + written.error().description;
        else if (!read)
            fault = QStringLiteral("the saved document does not read: ") + read.error().description;
        else if (!settled || *settled != *rewritten)
            fault = QStringLiteral("the saved document does not settle") + firstDifference(*rewritten, settled ? *settled : QByteArray());
        else if (read->zedocument.greetingCard.panels.first().sites.last().siteUUID != sites.last().siteUUID)
            fault = QStringLiteral("the pasted site did not survive the save");
        else if (resIDsOf(read->zedocument.resource.graphicData.entries) != ids)
            fault = QStringLiteral("the pictures did not survive the save");
        else if (const QString difference = payloadDifference(*decoded); !difference.isEmpty())
            fault = difference;
        stack.undo();
        if (fault.isEmpty() && (!handler.qmrfFile() || !handler.qmrfFile()->hasSameContent(editor.document)))
            fault = QStringLiteral("undo did not take the pasted site away");
    }
    QCoreApplication::sendPostedEvents();
    return fault;
}
