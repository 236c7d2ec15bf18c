// The random-document round trip for as long as asked:
//   document_roundtrip_soak [--seconds N] [--seed S] [--form carried|any|both] [--large-one-in N]
// Seeds count up from S (by default taken from the clock, and printed). A
// failing case prints its seed and keeps the first write of its document as
// roundtrip-SEED.qmrf in the working folder; the exit status is 1 then.
#include "DocumentRoundTrip.h"
#include "RandomDocumentGenerator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

// Returns 2, so a caller can tell a bad command line from a run with failing cases, which exits
// with 1.
int usage()
{
    std::fprintf(stderr, "usage: document_roundtrip_soak [--seconds N] [--seed S] [--form carried|any|both] "
                         "[--large-one-in N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    qint64 seconds = 60;
    std::uint64_t seed = std::uint64_t(QDateTime::currentMSecsSinceEpoch());
    QString form = QStringLiteral("both");
    int largeOneIn = 200;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Options come in pairs, so a last name without a value ends here, whatever the name is.
        if (i + 1 >= args.size())
            return usage();
        const QString value = args[++i];
        bool ok = true;
        if (arg == u"--seconds")
            seconds = value.toLongLong(&ok);
        else if (arg == u"--seed")
            seed = value.toULongLong(&ok);
        else if (arg == u"--form" && (value == u"carried" || value == u"any" || value == u"both"))
            form = value;
        else if (arg == u"--large-one-in")
            largeOneIn = value.toInt(&ok);
        else
            return usage();
        // For the numeric options, ok turns false on text that is no number or does not fit the
        // type; --form leaves it true, its value being checked above.
        if (!ok)
            return usage();
    }

    using Form = RandomDocumentGenerator::Form;
    const RandomDocumentGenerator::Limits limits{.largeOneIn = largeOneIn};
    std::printf("round trip from seed %llu for %lld s (%s)\n", static_cast<unsigned long long>(seed),
                static_cast<long long>(seconds), qPrintable(form));
    // Puts the seed out before the long loop, even when stdout is a buffered pipe.
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    qint64 cases = 0;
    qint64 failures = 0;
    qint64 bytes = 0;
    // The clock is read only between cases, so the last one may overrun; with --seconds 0 no case
    // runs and the status is 0.
    for (std::uint64_t s = seed; clock.elapsed() < seconds * 1000; ++s) {
        // With "both", the seed's own parity picks the form: 42 gives carried, 43 gives any. A
        // printed seed passed back with the same --form and --large-one-in therefore gets the same
        // form and limits.
        const Form f = form == u"carried" ? Form::carried : form == u"any" ? Form::any : (s % 2 ? Form::any : Form::carried);
        const QMRFFile document = RandomDocumentGenerator(s, f, limits).document();
        // A failed write adds no bytes and leaves no file to keep, but the document is still
        // checked and counted.
        const auto written = document.serialize();
        if (written)
            bytes += written->size();
        const QString failure = documentroundtrip::check(document, f);
        ++cases;
        if (failure.isEmpty())
            continue;
        ++failures;
        std::printf("seed %llu (%s): %s\n", static_cast<unsigned long long>(s), f == Form::any ? "any" : "carried",
                    qPrintable(failure));
        if (written) {
            // WriteOnly truncates, so running a seed again replaces its earlier file.
            QFile keep(QStringLiteral("roundtrip-%1.qmrf").arg(s));
            if (keep.open(QIODevice::WriteOnly))
                keep.write(*written);
        }
        std::fflush(stdout);
    }
    std::printf("%lld documents (%.1f MB written), %lld failures\n", static_cast<long long>(cases),
                double(bytes) / 1e6, static_cast<long long>(failures));
    return failures == 0 ? 0 : 1;
}
