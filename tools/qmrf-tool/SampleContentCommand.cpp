// qmrf-tool library sample DIR: writes a made-up catalogue of any size for
// the content server to serve.
#include "Command.h"

#include "SampleCatalogue.h"

#include <cstdio>

namespace {

// Options are read into SampleCatalogue::Options, whose own defaults stand for whatever is not
// given; write() then does the work and the counts it returns make up the printed line.
int librarySample(const QStringList& args)
{
    const QString command = QStringLiteral("library sample");
    SampleCatalogue::Options options;
    QString folder;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // The three number options share one parsing path: target points at the field to fill, and
        // null means the argument is something else.
        int* target = arg == u"--designs" ? &options.designs
                    : arg == u"--payload" ? &options.payloadBytes
                    : arg == u"--arc-every" ? &options.arcEvery
                                            : nullptr;
        if (target) {
            if (i + 1 >= args.size())
                return usageError(command, QStringLiteral("%1 needs a number").arg(arg));
            bool ok = false;
            // The index moves onto the value here, so in the message below arg is still the option
            // and args[i] the text refused. toInt also fails beyond the range of int, so
            // 3000000000 is refused like "abc".
            const int n = args[++i].toInt(&ok);
            if (!ok || n < 0)
                return usageError(command, QStringLiteral("%1 needs a number, not \"%2\"").arg(arg, args[i]));
            *target = n;
        } else if (arg.startsWith(u"--")) {
            return usageError(command, QStringLiteral("unknown option %1").arg(arg));
        } else if (folder.isEmpty()) {
            folder = arg;
        } else {
            return usageError(command, QStringLiteral("takes one folder; unexpected argument \"%1\"").arg(arg));
        }
    }
    if (folder.isEmpty())
        return usageError(command, QStringLiteral("missing DIR, the folder to write the catalogue into"));
    const SampleCatalogue::Catalogue catalogue = SampleCatalogue::write(folder, options);
    // An empty catalogue counts as a failure only when designs were asked for: --designs 0 passes
    // and reports zero.
    if (catalogue.designs.isEmpty() && options.designs > 0)
        return fail(QStringLiteral("cannot write into %1").arg(folder));
    // The temporary byte array behind constData() lives until the whole printf call is done.
    std::printf("%s (%lld with arc text, %s) in %s\n", qPrintable(counted(catalogue.designs.size(), "design")),
                qlonglong(catalogue.arcTextDesignIDs.size()), qPrintable(counted(catalogue.designBytes, "byte")),
                folder.toUtf8().constData());
    return 0;
}

const CommandRegistration sampleRegistration({QStringLiteral("library sample"),
                                        QStringLiteral("DIR [--designs N] [--payload BYTES] [--arc-every K]"),
                                        QStringLiteral("write a made-up catalogue of N designs into DIR, for the "
                                                       "content server to serve"),
                                        librarySample});

} // namespace
