// qmrf-tool richtext FILE [--rewrite OUT]
//
// Prints the rich text held in a keyed archive (raw bytes or their Base64
// text) as JSON. With --rewrite, also writes our own archive of that text to
// OUT, so that other readers can be checked against what we write.
#include "Command.h"
#include "RichTextJson.h"

#include "platform/KeyedArchive.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

namespace {

// Raw archive bytes, or Base64 text of them (line breaks allowed).
QByteArray archiveBytes(const QByteArray& contents)
{
    if (contents.startsWith("bplist"))
        return contents;
    QByteArray compact = contents;
    compact.replace('\n', "").replace('\r', "").replace(' ', "").replace('\t', "");
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : contents;
}

int run(const QStringList& args)
{
    const QString command = QStringLiteral("richtext");
    QString path, rewrite;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rewrite")) {
            if (i + 1 >= args.size())
                return usageError(command, QStringLiteral("--rewrite needs OUT, the file to write"));
            rewrite = args[++i];
        } else if (args[i].startsWith(QLatin1String("--"))) {
            return usageError(command, QStringLiteral("unknown option %1").arg(args[i]));
        } else if (path.isEmpty()) {
            path = args[i];
        } else {
            return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(args[i]));
        }
    }
    if (path.isEmpty())
        return usageError(command, QStringLiteral("missing FILE, the keyed archive to read"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // Archives are small; refuse to slurp anything absurd.
    constexpr qint64 maxFileSize = 64 * 1024 * 1024;
    if (file.size() > maxFileSize)
        return fail(QStringLiteral("%1 is too large").arg(path));
    const KeyedArchive::DecodeResult result = KeyedArchive::decode(archiveBytes(file.read(maxFileSize)));
    if (!result.richText)
        return fail(QStringLiteral("no attributed string in %1: %2").arg(path, result.error.simplified()));

    if (!rewrite.isEmpty()) {
        const QByteArray archive = KeyedArchive::encode(*result.richText);
        QSaveFile out(rewrite);
        if (archive.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(archive) != archive.size() || !out.commit())
            return fail(QStringLiteral("cannot write %1").arg(rewrite));
    }
    printLine(QJsonDocument(richTextJson(*result.richText)).toJson(QJsonDocument::Compact));
    return 0;
}

CommandRegistration richtext({QStringLiteral("richtext"), QStringLiteral("FILE [--rewrite OUT]"),
                              QStringLiteral("print the rich text of a keyed archive (raw or Base64) as JSON; "
                                             "--rewrite also writes our own archive of it"),
                              run});

} // namespace
