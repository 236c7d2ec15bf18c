// Names from outside joined to the library folder: whatever the name, the
// path it gives leads inside the folder (links followed as the system
// would, dangling ones and loops included), or there is none.
#include "FuzzPaths.h"
#include "FuzzTargets.h"

#include "library/LibraryPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QString g_root;

} // namespace

void fuzz::setUpLibraryPath()
{
    // base/outside, and base/library with a folder, a file and links of every kind.
    static QTemporaryDir base(QDir::tempPath() + QStringLiteral("/quillory-fuzz-XXXXXX"));
    const QString outside = base.path() + QStringLiteral("/outside");
    g_root = base.path() + QStringLiteral("/library");
    QDir().mkpath(outside);
    QDir().mkpath(g_root + QStringLiteral("/in/deep"));
    QFile file(g_root + QStringLiteral("/in/file"));
    (void)file.open(QIODevice::WriteOnly);
    const QList<QPair<QString, QString>> links = {
        {QStringLiteral("up"), QStringLiteral("..")},
        {QStringLiteral("out"), outside},
        {QStringLiteral("gone"), outside + QStringLiteral("/missing")},
        {QStringLiteral("gonerel"), QStringLiteral("../outside/missing/deeper")},
        {QStringLiteral("loop"), QStringLiteral("loop")},
        {QStringLiteral("inlink"), QStringLiteral("in")},
        {QStringLiteral("in/back"), QStringLiteral("../in/deep")},
        {QStringLiteral("in/file2"), QStringLiteral("file")},
        {QStringLiteral("in/root"), QStringLiteral("/")},
    };
    for (const auto& [name, target] : links)
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(g_root + QLatin1Char('/') + name).constData());
}

QString fuzz::checkLibraryPath(QByteArrayView bytes)
{
    const QString name = QString::fromUtf8(bytes.data(), bytes.size());
    if (const auto path = LibraryPath::resolve(g_root, name); path && !fuzzpaths::leadsInside(g_root, *path))
        return QStringLiteral("resolve gave a way out: ") + name;
    if (LibraryPath::isInside(g_root, name) && !fuzzpaths::leadsInside(g_root, name))
        return QStringLiteral("isInside let a way out through: ") + name;
    LibraryPath::Root root(g_root, LibraryPath::Root::Mode::read);
    if (const auto path = root.resolve(name); path && !fuzzpaths::leadsInside(g_root, *path))
        return QStringLiteral("the root resolved a way out: ") + name;
    FileError error(FileError::Code::readFailed, name);
    // The last component of a place is not looked at: its folder must lead inside.
    if (const auto path = root.place(name, &error);
        path && QFileInfo(*path).path() != QDir(g_root).canonicalPath() && !fuzzpaths::leadsInside(g_root, QFileInfo(*path).path()))
        return QStringLiteral("the root placed a file outside: ") + name;
    return {};
}
