// Writes the seed corpus of every fuzz target from our own generators:
//   fuzz-seeds OUTDIR [SAMPLE_CONTENT_DIR]
// OUTDIR/<target>/ gets a few small valid inputs: random documents, sites and
// rich text, the made-up catalogue and the sample content's catalogues, and
// the real answers of our content server (run here on 127.0.0.1) to real
// requests. tests/fuzz/corpus is made with it; run it again rather than
// editing the files.
#include "ContentServer.h"
#include "RandomDocumentGenerator.h"
#include "SampleCatalogue.h"

#include "document/QMRFFile.h"
#include "document/SiteClipboard.h"
#include "library/BackupInfo.h"
#include "library/SOAPService.h"
#include "library/ThumbnailCache.h"
#include "platform/KeyedArchive.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimeZone>

#include <plist/plist.h>

#include <cstdio>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

QString g_out;
// Failures are counted and the run goes on, so one bad seed does not hide the next; main turns a
// count above zero into exit status 1.
int g_failures = 0;

// Named by the bytes' hash, as libFuzzer names corpus files.
void seed(const char* target, const QByteArray& bytes)
{
    const QString folder = g_out + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    // Equal bytes give the same name, so seeding an input twice for one target rewrites a single
    // file, and a rerun adds files only for bytes that are new.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz-seeds: cannot write %s\n", qPrintable(file.fileName()));
        ++g_failures;
    }
}

// A file that cannot be opened gives empty bytes, just as an empty file does, and adds nothing to
// the failure count.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same property list in XML, which the site coding reads as well.
QByteArray asXmlPlist(const QByteArray& binary)
{
    plist_t node = nullptr;
    plist_from_bin(binary.constData(), uint32_t(binary.size()), &node);
    char* xml = nullptr;
    uint32_t length = 0;
    if (node)
        plist_to_xml(node, &xml, &length);
    // The text is copied before libplist's buffer is freed on the next line. When the input gave
    // no node, xml is still null and length 0, so the result is empty.
    QByteArray out(xml, qsizetype(length));
    plist_to_xml_free(xml);
    plist_free(node);
    return out;
}

// A random site made acceptable to paste: a known kind, a size and place on
// the page, colours between 0 and 1.
Site pasteableSite(RandomDocumentGenerator& random, qint64 type)
{
    Site site = random.site();
    site.type = type;
    site.placement = {300, 200, {800, 900}, 0.25, 0, type == 8 ? 90.0 : 0.0, 1, 0};
    site.crop = {};
    // The optional parts are replaced only where the random site has them, never added, so the
    // seeds still vary in which parts are present.
    if (site.photoPlacement)
        site.photoPlacement = Site::PhotoPlacement{{10, -5}, 1.5, 0.1};
    if (site.outlineThickness)
        site.outlineThickness = 2;
    if (site.fillColor)
        site.fillColor = Site::FillColor{0.5, 0.25, 1, 1};
    if (site.outlineColor)
        site.outlineColor = Site::OutlineColor{0, 0, 0, 1};
    return site;
}

// Posts one request to the server and gives the answer's bytes, whatever its status.
QByteArray answer(const QString& endpoint, const QString& action, const QByteArray& envelope)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(endpoint)};
    request.setRawHeader("Content-Type", "text/xml; charset=utf-8");
    request.setRawHeader("SOAPAction", QByteArray(SOAPService::namespaceURI) + action.toUtf8());
    QNetworkReply* reply = manager.post(request, envelope);
    QEventLoop loop;
    // The post returns at once, so a local event loop waits for the reply to finish; reading the
    // body before that could give only part of it.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    // An error status with a body still counts as an answer. Only an empty body is a failure, and
    // it is returned to the caller all the same.
    if (body.isEmpty()) {
        std::fprintf(stderr, "fuzz-seeds: no answer to %s\n", qPrintable(action));
        ++g_failures;
    }
    return body;
}

// Seeds the targets that take documents, rich text and sites. The generators start from fixed
// numbers. The second one is shared by everything after the first loop, so adding, removing or
// reordering a call on it can change the random content of all later seeds.
void documentSeeds()
{
    using Form = RandomDocumentGenerator::Form;
    const RandomDocumentGenerator::Limits small{.maxPanels = 2, .maxSitesPerPanel = 3, .maxPayloadBytes = 60};
    for (std::uint64_t s = 1; s <= 4; ++s) {
        // Odd numbers use the carried form and even ones any, so the four documents split two and
        // two.
        const auto bytes = RandomDocumentGenerator(s, s % 2 ? Form::carried : Form::any, small).document().serialize();
        // A document that does not serialize is left out and is not counted as a failure.
        if (bytes) {
            seed("document_reader", *bytes);
            seed("search_text", *bytes);
        }
    }
    RandomDocumentGenerator random(11, Form::carried);
    for (int i = 0; i < 4; ++i)
        seed("keyed_archive", KeyedArchive::encode(random.richText()));
    for (qint64 type : {8, 512, 1024, 2560, 2048}) {
        // Both sites are drawn before either result is tested, so skipping a type does not shift
        // the random values that the following types get.
        const auto any = random.site().encode();
        const auto pasteable = pasteableSite(random, type).encode();
        if (!any || !pasteable) {
            ++g_failures;
            continue;
        }
        // The unadjusted site goes to the coding target twice, as encoded and as XML; the
        // clipboard target gets the one made fit to paste.
        seed("site_coding", *any);
        seed("site_coding", asXmlPlist(*any));
        seed("site_clipboard", *pasteable);
    }
    // A frame naming the picture of the clipboard target's document.
    Site frame = pasteableSite(random, 2560);
    frame.photoUUID = QStringLiteral("PHOTO-1");
    seed("site_clipboard", frame.encode().value());
    // Copies from another design with the pictures they carry: a graphic
    // naming its embedded picture, a frame with its own, and a graphic naming
    // a picture the target's document holds already.
    const auto carried = [](const QString& id, const QByteArray& bytes) {
        SiteClipboard::Picture picture;
        picture.resID = id;
        picture.category = 2;
        // The ID stands both in resID and at the end of the path: LEAF gives Leaf.png?ResID=LEAF,
        // the same text that the first graphic below holds as its file.
        picture.path = QStringLiteral("Leaf.png?ResID=") + id;
        picture.dataBase64 = Base64Text::fromBytes(bytes);
        return picture;
    };
    Site graphic = pasteableSite(random, 512);
    graphic.miscGraphicFile = QStringLiteral("Leaf.png?ResID=LEAF");
    seed("site_clipboard", SiteClipboard::encode(graphic, {carried(QStringLiteral("LEAF"), "leaf")}).value());
    Site carriedFrame = pasteableSite(random, 2560);
    carriedFrame.photoUUID = QStringLiteral("CARRIED");
    seed("site_clipboard",
         SiteClipboard::encode(carriedFrame, {carried(QStringLiteral("CARRIED"), "photo")}).value());
    // Only the ID agrees here: the site names Star.png, while the picture carried with it has
    // Leaf.png in its path, both with PHOTO-1.
    Site shared = pasteableSite(random, 512);
    shared.miscGraphicFile = QStringLiteral("Star.png?ResID=PHOTO-1");
    seed("site_clipboard", SiteClipboard::encode(shared, {carried(QStringLiteral("PHOTO-1"), "other")}).value());
}

void libraryFileSeeds()
{
    // Times fixed in UTC mean the same instant on every machine; local times would move with the
    // zone of whoever runs this.
    const QTimeZone utc = QTimeZone::utc();
    BackupInfo info;
    info.lastCheck = QDateTime(QDate(2024, 5, 1), QTime(12, 0), utc);
    // The first record has a check time but no files; the same object is then filled and seeded
    // again.
    seed("backup_record", info.encode());
    // The key repeats the path held inside the value, so both must be changed together.
    info.files.insert(QStringLiteral("Layouts/Cards/QD00001.qmrf"),
                      {QStringLiteral("Layouts/Cards/QD00001.qmrf"), QDateTime(QDate(2024, 5, 1), QTime(12, 0, 1), utc), 4096});
    info.files.insert(QStringLiteral("Graphics/Basic Shapes/Circle.pdf"),
                      {QStringLiteral("Graphics/Basic Shapes/Circle.pdf"), QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5, 600), utc), 1});
    seed("backup_record", info.encode());

    QHash<QString, ThumbnailLoadingState> states;
    // The empty map comes first, then a map with one loaded, one failed and one pending entry.
    seed("thumbnail_states", ThumbnailCache::encodeStates(states));
    states.insert(QStringLiteral("Layouts/Cards/QD00001.jpg"), ThumbnailLoadingState::loaded());
    states.insert(QStringLiteral("Layouts/Cards/QD00002.jpg"), ThumbnailLoadingState::failed(7.25e8));
    states.insert(QStringLiteral("Graphics/x.jpg"), ThumbnailLoadingState::pending());
    seed("thumbnail_states", ThumbnailCache::encodeStates(states));

    // Several of these names go through the links that setUpLibraryPath makes: out leads to a
    // folder beside the library, gone to a missing place, up to the parent, loop to itself and
    // in/root to the system root. Renaming a link there would leave its seed naming a plain
    // missing path.
    for (const char* name : {"in/file", "Cards/QD00001.jpg", "inlink/deep/x.jpg", "in/back/x", "out/x", "gone/x",
                             "up/outside/x", "loop/x", "in/root/etc"})
        seed("library_path", name);

    for (const char* path : {"/Basic Shapes/Square.pdf", "star.png", "Basic Shapes/Square.pdf?ResID=R9", "x.png?ResID=R1",
                             "new/thing.png", "Clip Art/new.pdf", "out/secret.png", "evil.png", "//up/outside/secret.pdf"})
        seed("site_artwork", path);

    // These cover text with no padding, one sign, two signs and the signs left off, then a line
    // break at the end, slashes and pluses, a space in the middle and bytes outside ASCII.
    for (const QByteArray& text : {QByteArray("QUJD"), QByteArray("QUI="), QByteArray("QQ=="), QByteArray("QUJDRA"),
                                   QByteArray("aGVsbG8gd29ybGQ=\n"), QByteArray("////+++="), QByteArray("QU JD"),
                                   QByteArray("\xc3\xa9QUJD")})
        seed("base64", text);
}

// Small pictures as Qt writes them, with and without a stated resolution.
void imageSeeds()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (const char* format : {"PNG", "JPEG", "GIF", "BMP"}) {
        // Zero leaves the resolution a new QImage has; 11811 dots per metre is about 300 per inch
        // (11811 x 0.0254).
        for (int perMetre : {0, 11811}) {
            // The setters act on this copy, so the shared image stays unstated for the next round.
            QImage stated = image;
            if (perMetre) {
                stated.setDotsPerMeterX(perMetre);
                stated.setDotsPerMeterY(perMetre);
            }
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            // Saving fails for a format without a writer, as with GIF in Qt's own plugins; such a
            // format is skipped and is not counted as a failure.
            if (stated.save(&buffer, format))
                seed("image_file", buffer.data());
        }
    }
}

// Writes a sample catalogue to a temporary folder and seeds its trees, then serves the same folder
// and seeds the answers to real requests. It stops early when the catalogue or the server is not
// there, because the requests need both.
void catalogueAndAnswerSeeds(const QString& sampleContent)
{
    // Declared before the server so that it is destroyed after it: the folder is removed with this
    // object.
    QTemporaryDir root;
    SampleCatalogue::Options options;
    // The batch request below names designs 0 and 1, so this must give at least two.
    options.designs = 6;
    options.designsPerCategory = 2;
    options.payloadBytes = 48;
    const SampleCatalogue::Catalogue catalogue = SampleCatalogue::write(root.path(), options);
    if (catalogue.designs.isEmpty()) {
        std::fprintf(stderr, "fuzz-seeds: the sample catalogue could not be written\n");
        ++g_failures;
        return;
    }
    for (const char* type : {"Layouts", "Graphics", "Blanks"})
        seed("catalogue", readFile(root.path() + QLatin1Char('/') + QLatin1String(type) + QStringLiteral("/ContentTree.xml")));
    if (!sampleContent.isEmpty()) {
        for (const char* type : {"Layouts", "Graphics", "Blanks"})
            seed("catalogue", readFile(sampleContent + QLatin1Char('/') + QLatin1String(type) + QStringLiteral("/ContentTree.xml")));
    }

    ContentServer server(root.path());
    if (!server.listen()) {
        std::fprintf(stderr, "fuzz-seeds: the content server could not listen\n");
        ++g_failures;
        return;
    }
    const QString endpoint = server.endpoint();
    const QString first = QStringLiteral("Layouts/") + catalogue.designs[0].path;
    // Two designs from the catalogue and one made-up name share a request, so a single answer
    // covers both kinds of path.
    const QStringList paths{first, QStringLiteral("Layouts/") + catalogue.designs[1].path, QStringLiteral("Layouts/missing.qmrf")};
    const QByteArray batch = SOAPService::downloadImageDataBatchEnvelope(0, QLatin1String(SOAPService::standardProductLine), paths);
    const QByteArray single = SOAPService::downloadImageDataEnvelope(0, QLatin1String(SOAPService::standardProductLine),
                                                                     QStringLiteral("Graphics/ContentTree.xml"));
    const QByteArray missing = SOAPService::downloadImageDataEnvelope(0, QLatin1String(SOAPService::standardProductLine),
                                                                      QStringLiteral("Layouts/missing.qmrf"));
    // No faults are set yet, so these are the server's ordinary answers; they have to come before
    // the first setFaults.
    seed("batch_answer", answer(endpoint, QStringLiteral("DownloadImageDataMAC2"), batch));
    seed("service_answer", answer(endpoint, QStringLiteral("DownloadImageDataMAC"), single));
    seed("service_answer", answer(endpoint, QStringLiteral("DownloadImageDataMAC"), missing));
    seed("service_answer", answer(endpoint, QStringLiteral("HelloWorld"), SOAPService::helloWorldEnvelope()));

    ContentServer::Faults faults;
    faults.invalidBase64 = true;
    server.setFaults(faults);
    seed("batch_answer", answer(endpoint, QStringLiteral("DownloadImageDataMAC2"), batch));
    // Starting again from an empty set keeps each answer to one fault; otherwise the invalid
    // Base64 would still be switched on here.
    faults = {};
    faults.emptyData = true;
    server.setFaults(faults);
    seed("service_answer", answer(endpoint, QStringLiteral("DownloadImageDataMAC"), single));
    faults = {};
    faults.httpStatus = 500;
    server.setFaults(faults);
    seed("service_answer", answer(endpoint, QStringLiteral("DownloadImageDataMAC"), single));
}

} // namespace

int main(int argc, char** argv)
{
    // Qt's network classes and event loops need an application object, so it exists before any
    // seeds are made.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: fuzz-seeds OUTDIR [SAMPLE_CONTENT_DIR]\n");
        // Status 2 means wrong arguments, with nothing written; 1 means that some seed failed,
        // though others may have been written.
        return 2;
    }
    // Every seed is written below this folder, so it must be set before the first of the calls
    // that follow.
    g_out = args[1];
    documentSeeds();
    libraryFileSeeds();
    imageSeeds();
    catalogueAndAnswerSeeds(args.size() == 3 ? args[2] : QString());
    return g_failures == 0 ? 0 : 1;
}
