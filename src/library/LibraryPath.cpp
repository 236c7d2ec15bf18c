#include "library/LibraryPath.h"

#include <QDir>
#include <QFileInfo>

namespace LibraryPath {

bool isSafeRelativePath(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    if (relative.contains(QLatin1Char('\\')) || relative.contains(QChar(0)))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

namespace {

// The canonical form of the deepest part of `path` that exists, with the rest
// appended; symbolic links on the existing part are resolved.
QString canonicalPrefix(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return QDir::cleanPath(path);
        rest = existing.mid(slash) + rest;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QDir::cleanPath(path);
    return QDir::cleanPath(canonical + rest);
}

} // namespace

bool isInside(const QString& root, const QString& path)
{
    if (root.isEmpty() || path.isEmpty())
        return false;
    const QString base = canonicalPrefix(QDir(root).absolutePath());
    const QString target = canonicalPrefix(QDir(root).absoluteFilePath(path));
    if (target == base)
        return false;
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return target.startsWith(prefix);
}

std::optional<QString> resolve(const QString& root, const QString& relative)
{
    if (root.isEmpty() || !isSafeRelativePath(relative))
        return std::nullopt;
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + relative);
    if (!isInside(root, joined))
        return std::nullopt;
    return joined;
}

std::optional<QString> resolve(const QString& root, const QStringList& pieces)
{
    if (pieces.isEmpty())
        return std::nullopt;
    for (const QString& piece : pieces) {
        if (!isSafeRelativePath(piece))
            return std::nullopt;
    }
    return resolve(root, pieces.join(QLatin1Char('/')));
}

} // namespace LibraryPath
