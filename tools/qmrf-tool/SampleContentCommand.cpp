// qmrf-tool library sample DIR: writes a made-up catalogue of any size for
// the content server to serve.
#include "Command.h"

#include "SampleCatalogue.h"

#include <cstdio>

namespace {

int librarySample(const QStringList& args)
{
    SampleCatalogue::Options options;
    QString folder;
    for (int i = 0; i < args.size(); ++i) {
        const auto number = [&](int& target) {
            bool ok = false;
            const int n = i + 1 < args.size() ? args[++i].toInt(&ok) : 0;
            if (ok && n >= 0)
                target = n;
            return ok && n >= 0;
        };
        const QString& arg = args[i];
        if (arg == u"--designs" ? !number(options.designs)
            : arg == u"--payload" ? !number(options.payloadBytes)
            : arg == u"--arc-every" ? !number(options.arcEvery)
            : false)
            return fail(QStringLiteral("%1 needs a number").arg(arg));
        if (!arg.startsWith(u"--") && folder.isEmpty())
            folder = arg;
        else if (!arg.startsWith(u"--"))
            return fail(QStringLiteral("library sample takes one folder"));
        else if (arg != u"--designs" && arg != u"--payload" && arg != u"--arc-every")
            return fail(QStringLiteral("unknown option %1").arg(arg));
    }
    if (folder.isEmpty())
        return fail(QStringLiteral("library sample needs a folder"));
    const SampleCatalogue::Catalogue catalogue = SampleCatalogue::write(folder, options);
    if (catalogue.designs.isEmpty() && options.designs > 0)
        return fail(QStringLiteral("cannot write into %1").arg(folder));
    std::printf("%lld designs (%lld with arc text, %lld bytes) in %s\n", qlonglong(catalogue.designs.size()),
                qlonglong(catalogue.arcTextDesignIDs.size()), qlonglong(catalogue.designBytes),
                folder.toUtf8().constData());
    return 0;
}

const CommandRegistration registration({QStringLiteral("library sample"),
                                        QStringLiteral("library sample DIR [--designs N] [--payload BYTES] "
                                                       "[--arc-every K]: a made-up catalogue to serve"),
                                        librarySample});

} // namespace
