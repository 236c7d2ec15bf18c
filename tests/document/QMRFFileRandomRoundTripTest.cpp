// Seeded random documents through the writer and the reader. The soak run
// (bench/DocumentRoundTripSoak.cpp) does the same with new seeds for as long
// as it is asked to.
#include "DocumentDifference.h"
#include "DocumentTestSupport.h"
#include "DocumentRoundTrip.h"
#include "RandomDocumentGenerator.h"

#include "platform/DiagnosticLog.h"

using Form = RandomDocumentGenerator::Form;

namespace {

struct Batch {
    const char* name;
    Form form;
    std::uint64_t firstSeed;
    int cases;
    RandomDocumentGenerator::Limits limits;
};

// A few failures say enough; the seed reproduces each.
constexpr int reportedFailures = 5;

// The reader's diagnostic lines for thousands of documents would only bury
// the failures.
class QuietDiagnostics {
public:
    QuietDiagnostics() : m_was(category().isInfoEnabled()) { category().setEnabled(QtInfoMsg, false); }
    ~QuietDiagnostics() { category().setEnabled(QtInfoMsg, m_was); }

private:
    static QLoggingCategory& category() { return const_cast<QLoggingCategory&>(diagnosticsCategory()); }
    bool m_was;
};

} // namespace

TEST(QMRFFileRandomRoundTrip, SeededDocumentsRoundTrip)
{
    const QuietDiagnostics quiet;
    // Smaller documents than the soak run's, so that a few thousand stay quick.
    const RandomDocumentGenerator::Limits small{.maxPanels = 4, .maxSitesPerPanel = 5};
    const RandomDocumentGenerator::Limits large{.maxPanels = 2, .maxSitesPerPanel = 3, .largeOneIn = 1};
    const Batch batches[] = {
        // Every value the format carries reads back equal, and our output rewrites byte for byte.
        {"carried", Form::carried, 1, 2000, small},
        // Payloads and texts larger than the writer's chunks and the reader's slices.
        {"carried, large", Form::carried, 900'001, 4, large},
        // Values a save settles: after one save the document no longer changes.
        {"any", Form::any, 1'000'001, 1000, small},
    };
    for (const Batch& batch : batches) {
        SCOPED_TRACE(batch.name);
        int failures = 0;
        for (std::uint64_t seed = batch.firstSeed; seed < batch.firstSeed + std::uint64_t(batch.cases); ++seed) {
            RandomDocumentGenerator generator(seed, batch.form, batch.limits);
            const QString failure = documentroundtrip::check(generator.document(), batch.form);
            if (!failure.isEmpty()) {
                ADD_FAILURE() << "seed " << seed << ": " << failure.toStdString();
                if (++failures == reportedFailures)
                    break;
            }
        }
    }
}

TEST(QMRFFileRandomRoundTrip, TheCheckFindsALostValue)
{
    // A document that does not come back as written must be reported: the
    // reader drops an empty optional text, which the carried form never holds.
    RandomDocumentGenerator generator(7, Form::carried);
    QMRFFile file = generator.document();
    auto& panels = file.zedocument.greetingCard.panels;
    if (panels.isEmpty())
        panels.append(QMRFFile::GreetingCard::Panel{});
    panels.first().sites.append(testdoc::plainSite());
    panels.first().siteCount = panels.first().sites.size();
    panels.first().sites.last().placement.stretch = 0;
    panels.first().sites.last().graphicCrc = 0;
    panels.first().sites.last().miscGraphicName = QString();
    const QString failure = documentroundtrip::check(file, Form::carried);
    EXPECT_TRUE(failure.contains(QStringLiteral("miscGraphicName"))) << failure.toStdString();
    EXPECT_TRUE(documentroundtrip::check(file, Form::any).isEmpty());
}
