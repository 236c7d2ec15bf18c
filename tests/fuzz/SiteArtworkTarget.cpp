// The picture paths of sites, from documents and catalogues: whatever a path
// says, the picture comes from the document's own data, from the library's
// "Graphics" folder, or from the web service (written into that folder), and
// nothing outside the library is ever read, named or written. (A link the
// user made inside the library may lead from "Graphics" to another of its
// folders; that stays inside.)
#include "FuzzPaths.h"
#include "FuzzTargets.h"

#include "library/SiteArtwork.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QFuture>

namespace {

struct Library {
    QString folder;
    QString graphics;
    QString outside;
    QSet<QString> graphicsEntries; // what the folder holds between checks
    QStringList outsideEntries;
    QByteArray downloaded;         // what the web service answers
    QMRFFile document;             // with one embedded picture, "R1"
};

Library* g_library = nullptr;

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Every entry below `folder`, links not followed.
QStringList entries(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

// A picture outside the library has this size and no other.
const QSize outsideSize(3, 7);

} // namespace

void fuzz::setUpSiteArtwork()
{
    static QTemporaryDir base(QDir::tempPath() + QStringLiteral("/quillory-fuzz-XXXXXX"));
    g_library = new Library;
    Library& l = *g_library;
    l.folder = base.path() + QStringLiteral("/library");
    l.graphics = l.folder + QStringLiteral("/Graphics");
    l.outside = base.path() + QStringLiteral("/outside");
    write(l.outside + QStringLiteral("/secret.png"), png(outsideSize.width(), outsideSize.height()));
    write(l.outside + QStringLiteral("/secret.pdf"), "%PDF-1.4\n");
    write(l.graphics + QStringLiteral("/star.png"), png(5, 5));
    write(l.graphics + QStringLiteral("/Basic Shapes/Square.pdf"), "%PDF-1.4\n");
    QFile::link(l.outside, l.graphics + QStringLiteral("/out"));
    QFile::link(l.outside + QStringLiteral("/secret.png"), l.graphics + QStringLiteral("/evil.png"));
    QFile::link(l.outside + QStringLiteral("/missing"), l.graphics + QStringLiteral("/gone"));
    QFile::link(QStringLiteral(".."), l.graphics + QStringLiteral("/up"));
    const QStringList inside = entries(l.graphics);
    l.graphicsEntries = QSet<QString>(inside.begin(), inside.end());
    l.outsideEntries = entries(base.path() + QStringLiteral("/outside"));
    l.downloaded = png(4, 4);
    l.document.zedocument.resource.graphicData.entries = {
        {QStringLiteral("R1"), 1, Base64Text::fromBytes(png(6, 6)), QStringLiteral("embedded.png")}};
}

QString fuzz::checkSiteArtwork(QByteArrayView bytes)
{
    Library& l = *g_library;
    const QString path = QString::fromUtf8(bytes.data(), bytes.size());
    QStringList asked;
    SiteArtwork::Environment environment;
    environment.libraryFolder = [&l] { return std::optional<QString>(l.folder); };
    environment.download = [&l, &asked](const QString& servicePath) {
        asked << servicePath;
        return QtFuture::makeReadyFuture(l.downloaded);
    };
    const SiteArtwork artwork(environment);

    QString fault;
    const SiteArtwork::Result result = artwork.load(l.document, path);
    const std::optional<QString> file = artwork.libraryFile(path);
    if (result.image.size() == outsideSize)
        fault = QStringLiteral("a picture was read from outside the library");
    else if (!result.pdfFile.isEmpty() && !fuzzpaths::leadsInside(l.folder, result.pdfFile))
        fault = QStringLiteral("PDF artwork named outside the library: ") + result.pdfFile;
    else if (file && !fuzzpaths::leadsInside(l.folder, *file))
        fault = QStringLiteral("a library file named outside the library: ") + *file;
    else if (entries(l.outside) != l.outsideEntries)
        fault = QStringLiteral("something was written outside the library");
    for (const QString& servicePath : asked) {
        if (fault.isEmpty() && !servicePath.startsWith(QStringLiteral("Graphics/")))
            fault = QStringLiteral("a download outside the service's Graphics: ") + servicePath;
    }

    // Back to the folder as it was for the next check (links are removed, never followed).
    const QStringList now = entries(l.graphics);
    for (auto it = now.crbegin(); it != now.crend(); ++it) {
        if (l.graphicsEntries.contains(*it))
            continue;
        const QFileInfo info(*it);
        if (info.isDir() && !info.isSymLink())
            QDir().rmdir(*it);
        else
            QFile::remove(*it);
    }
    return fault;
}
