// qmrf-tool library open-item: opens one design or blank of a catalogue as a
// grid does on a double click, without a window: found in the library
// folder, or downloaded and written there first, then read as a document.
#include "CatalogueItems.h"
#include "Command.h"

#include "app/AppServices.h"
#include "browsers/CatalogueOpener.h"
#include "editing/EditorWrapper.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/FutureSupport.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "library/ThumbnailKeys.h"

#include <QEventLoop>
#include "browsers/CategorySearch.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Parses the arguments into a type, a category path and a name, has CatalogueItems::find turn them
// into a ThumbnailItem, and gives that to a CatalogueOpener. The opener's environment comes from
// the library, with document making, the editor and the alert replaced so that no window is
// needed. Those callbacks and the finished signal write into locals of openItem, which are read
// once the event loop is over. The endpoint and timeout are set during parsing, so they are in
// place before the lookup.
int openItem(const QStringList& args)
{
    const QString command = QStringLiteral("library open-item");
    LibraryServices& library = application().library();
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--endpoint") || arg == QLatin1String("--timeout")) {
            if (i + 1 >= args.size())
                return usageError(command, QStringLiteral("%1 needs a value").arg(arg));
            // The increment consumes the value with its option, so a value beginning with "--" is
            // taken as it stands.
            const QString value = args[++i];
            if (arg == QLatin1String("--endpoint")) {
                library.soap().setEndpoint(value);
                continue;
            }
            bool ok = false;
            const int seconds = value.toInt(&ok);
            // Both tests are needed: "1.5" or "abc" does not parse, while "0" and "-5" parse but
            // are refused as not positive.
            if (!ok || seconds <= 0)
                return usageError(command, QStringLiteral("--timeout needs a number of seconds"));
            library.soap().setTransferTimeout(std::chrono::seconds(seconds));
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usageError(command, QStringLiteral("unknown option %1").arg(arg));
        } else {
            positional << arg;
        }
    }
    if (positional.size() < 3)
        return usageError(command, QStringLiteral("needs TYPE (Layouts or Blanks), CATEGORY-PATH and NAME"));
    if (positional.size() > 3)
        return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(positional[3]));
    const auto type = contentTypeFromRawValue(positional[0]);
    // Graphics is a valid content type, so it has to be refused by name; an unknown word leaves
    // type empty.
    if (!type || *type == ContentType::graphics)
        return usageError(command, QStringLiteral("TYPE is Layouts or Blanks, not \"%1\"").arg(positional[0]));
    const QString& categoryPath = positional[1];
    const QString& name = positional[2];

    const auto found = CatalogueItems::find(library, *type, positional[0], categoryPath, name);
    if (const QString* failure = std::get_if<QString>(&found))
        return fail(*failure);
    // The reference points into found, which therefore has to stay in scope until the opener is
    // done with the item.
    const ThumbnailItem& item = std::get<ThumbnailItem>(found);

    std::optional<QString> failure;
    // Stays -1 unless the editor callback runs; a document without a parsed file gives 0.
    int panels = -1;
    CatalogueOpener::Environment env = CatalogueOpener::fromLibrary(library);
    env.makeDocument = [] { return application().makeDocument(); };
    env.openEditor = [&panels](std::unique_ptr<EditorDocument> document) {
        const QMRFFileHandler& handler = document->handler();
        // The callback owns the document, which is gone when it returns, so the count is taken
        // here.
        panels = handler.qmrfFile() ? int(handler.qmrfFile()->zedocument.greetingCard.panels.size()) : 0;
    };
    env.alert = [&failure](const QString&, const QString& text, const QString& reason) {
        failure = text + QLatin1Char(' ') + reason;
    };
    CatalogueOpener opener(env);
    QEventLoop loop;
    std::optional<CatalogueOpener::Outcome> outcome;
    QObject::connect(&opener, &CatalogueOpener::finished, &loop, [&](const CatalogueOpener::Outcome& done) {
        outcome = done;
        loop.quit();
    });
    opener.open(*type, item);
    // The opener may finish inside open(). Quitting a loop that is not yet running has no effect,
    // so exec() would then wait for a signal already past.
    if (!outcome)
        loop.exec();
    library.soap().shutdown();
    // The alert's text and reason are preferred; the outcome's own failure serves when no alert
    // was raised.
    if (outcome->failure)
        return fail(failure.value_or(*outcome->failure));
    const QJsonObject line{{QStringLiteral("localPath"), outcome->localPath},
                           {QStringLiteral("downloaded"), outcome->downloaded},
                           {QStringLiteral("panels"), panels}};
    printLine(line);
    return 0;
}

// Constructed during static initialisation. The name here has to match the command string in
// openItem, which its usage errors quote.
const CommandRegistration openItemRegistration({
    QStringLiteral("library open-item"),
    QStringLiteral("TYPE CATEGORY-PATH NAME [--endpoint URL] [--timeout SECONDS]"),
    QStringLiteral("open a design or blank of a category as its grid does, downloading it when missing; "
                   "prints its library path, whether it was downloaded and its panel count"),
    openItem});

} // namespace
