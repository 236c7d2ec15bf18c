/*
 * Works out where a path ends up by walking its components with lstat and readlink, with the ones
 * still to visit in one list and the ones already reached in another. The containment test
 * resolves both the root and the candidate this way, then compares the two results as text.
 */
#include "FuzzPaths.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <climits>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace fuzzpaths {

std::optional<QString> whereItLeads(const QString& absolutePath)
{
    QStringList pending = absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList current; // components of the folder reached so far, from "/"
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!current.isEmpty())
                current.removeLast();
            continue;
        }
        const QString next = QLatin1Char('/') + (current + QStringList{part}).join(QLatin1Char('/'));
        const QByteArray encoded = QFile::encodeName(next);
        struct stat info {};
        // A component that does not exist fails lstat and is kept as plain text, so a dangling
        // path still gets an answer.
        if (::lstat(encoded.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
            if (++links > 40)
                return std::nullopt;
            char target[PATH_MAX];
            const ssize_t length = ::readlink(encoded.constData(), target, sizeof target);
            if (length <= 0)
                return std::nullopt;
            const QString text = QFile::decodeName(QByteArray(target, length));
            if (text.startsWith(QLatin1Char('/')))
                current.clear();
            // The link's own components go ahead of the rest: with a link a pointing to b/c, a/x
            // goes on as b/c/x.
            pending = text.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
            continue;
        }
        current.append(part);
    }
    return QLatin1Char('/') + current.join(QLatin1Char('/'));
}

bool leadsInside(const QString& root, const QString& path)
{
    const auto base = whereItLeads(QDir(root).absolutePath());
    const auto target = whereItLeads(QDir(root).absoluteFilePath(path));
    if (!base)
        return false;
    if (!target)
        return true;
    // The added slash makes the test strict: for a root /lib, neither /lib itself nor /library/x
    // passes.
    return target->startsWith(*base + QLatin1Char('/'));
}

} // namespace fuzzpaths
