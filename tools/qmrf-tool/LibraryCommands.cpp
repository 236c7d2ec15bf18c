// qmrf-tool library fetch-required | tree TYPE | download [--batch] PATH... | hello
// Runs the content library against the configured endpoint (the settings
// store, or --endpoint URL), with the library folder in its usual place.
#include "Command.h"

#include "app/AppServices.h"
#include "app/NetworkMonitorService.h"
#include "library/BackupService.h"
#include "library/LibraryServices.h"
#include "library/ContentTreeService.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/SOAPService.h"

#include <QFileInfo>

#include <cstdio>

namespace {

// What one library command line says, as filled by parseOptions. The parser accepts the same
// options for every sub-command. The product ID and the batch flag are read by download alone, and
// configure passes on the endpoint and the timeout.
struct LibraryOptions {
    // Empty when --endpoint was not given; configure then leaves the client's endpoint as it is.
    QString endpoint;
    std::optional<int> timeoutSeconds;
    // Kept apart from an explicit 0 here, though download sends 0 when it is absent.
    std::optional<int> productID;
    bool batch = false;
    // The words that are not options, in the order given; run and download check how many there
    // are.
    QStringList arguments;
};

// Consumes its own copy of the words from the front, so options and arguments may be mixed: "a
// --timeout 5 b" gives a timeout of 5 and the arguments a and b. A repeated option keeps its last
// value. Every return of nullopt has set error first, which run relies on for its message.
std::optional<LibraryOptions> parseOptions(QStringList args, QString& error)
{
    LibraryOptions options;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        // Takes the word after an option out of args, so the loop does not see it again as an
        // argument. With nothing left it sets error, and the caller only has to return.
        auto value = [&](const char* name) -> std::optional<QString> {
            if (args.isEmpty()) {
                error = QStringLiteral("%1 needs a value").arg(QLatin1String(name));
                return std::nullopt;
            }
            return args.takeFirst();
        };
        if (arg == u"--endpoint") {
            const auto v = value("--endpoint");
            if (!v)
                return std::nullopt;
            options.endpoint = *v;
        } else if (arg == u"--timeout" || arg == u"--product-id") {
            const auto v = value(qPrintable(arg));
            if (!v)
                return std::nullopt;
            bool ok = false;
            const int n = v->toInt(&ok);
            // A timeout must be above zero, while a product ID may be any int: "--timeout 0" is
            // refused and "--product-id 0" is accepted. toInt also clears ok for text that is not
            // a number or does not fit an int.
            if (!ok || (arg == u"--timeout" && n <= 0)) {
                error = QStringLiteral("%1 needs a number").arg(arg);
                return std::nullopt;
            }
            (arg == u"--timeout" ? options.timeoutSeconds : options.productID) = n;
        } else if (arg == u"--batch") {
            // A flag without a value; the word after it is parsed on its own.
            options.batch = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option %1").arg(arg);
            return std::nullopt;
        } else {
            options.arguments << arg;
        }
    }
    return options;
}

// Overrides only what the command line gave, leaving the client's own settings otherwise. It has
// to run before the first request for the options to affect it.
void configure(SOAPService& soap, const LibraryOptions& options)
{
    if (!options.endpoint.isEmpty())
        soap.setEndpoint(options.endpoint);
    if (options.timeoutSeconds)
        soap.setTransferTimeout(std::chrono::seconds(*options.timeoutSeconds));
}

// Fetches the missing required files; prints what it did.
int fetchRequired(SOAPService& soap)
{
    BackupService backup(&soap);
    try {
        backup.createBackupFolderIfNeeded();
    } catch (const BackupError& e) {
        return fail(e.localizedDescription());
    }
    const QString library = *BackupService::backupFolderURL();
    // Listed before the download, because afterwards the files on disk no longer tell which ones
    // were absent. The list serves the messages; checkRequiredFiles decides whether anything is
    // fetched.
    QStringList missing;
    for (const auto& row : BackupService::requiredFiles()) {
        if (!QFileInfo(library + QLatin1Char('/') + row.appPath).isFile())
            missing << row.appPath;
    }
    if (backup.checkRequiredFiles()) {
        printLine(QStringLiteral("All %1 are present in %2")
                  .arg(counted(BackupService::requiredFiles().size(), "required file"), library));
        return 0;
    }
    printLine(QStringLiteral("Fetching %1 from %2").arg(counted(missing.size(), "required file"), soap.endpoint()));
    try {
        awaitFuture(backup.downloadRequiredFiles());
    } catch (...) {
        // A failure can come after some files have arrived, so the disk is checked again and only
        // those now present are reported before the error.
        for (const QString& path : missing) {
            if (QFileInfo(library + QLatin1Char('/') + path).isFile())
                printLine(QStringLiteral("  fetched %1").arg(path));
        }
        return fail(describeException(std::current_exception()));
    }
    for (const QString& path : missing)
        printLine(QStringLiteral("  fetched %1").arg(path));
    printLine(QStringLiteral("Required files are present in %1").arg(library));
    return 0;
}

// Prints each category, then its files, then its child categories one level deeper. Each level
// indents by two spaces: at depth 1 a category starts after two spaces and the dash of its files
// after four.
void printTree(const QList<ContentCategory>& categories, int depth)
{
    const QString indent(depth * 2, QLatin1Char(' '));
    for (const ContentCategory& category : categories) {
        // All texts go in through one arg call, so a "%1" inside a category's name or path is
        // printed as it stands and not replaced.
        printLine(QStringLiteral("%1%2 (%3) [%4]")
                  .arg(indent, category.name, category.path, counted(category.contentFiles.size(), "file")));
        for (const ContentFile& file : category.contentFiles)
            printLine(QStringLiteral("%1  - %2").arg(indent, file.name));
        printTree(category.children, depth + 1);
    }
}

// Checks the type name before any request is made, then makes sure the required files are there,
// and only then loads and prints the tree. A failure of fetchRequired ends the command with that
// same status, its message already given.
int tree(SOAPService& soap, const QString& typeName)
{
    const auto type = contentTypeFromRawValue(typeName);
    if (!type)
        return usageError(QStringLiteral("library tree"),
                          QStringLiteral("TYPE must be Layouts, Graphics or Blanks, not \"%1\"").arg(typeName));
    if (const int status = fetchRequired(soap); status != 0)
        return status;
    ContentTreeService service;
    try {
        awaitFuture(service.loadContentTree(*type));
    } catch (...) {
        return fail(describeException(std::current_exception()));
    }
    // Read only once the load has finished without throwing; the service stays alive until the
    // printing is done.
    const auto& categories = *service.tree(*type);
    int files = 0;
    // A std::function because the lambda calls itself by name. It adds up files at every depth,
    // whereas the category total printed below covers the top level only: one category with 2
    // files and a child with 3 counts as 1 category and 5 files.
    std::function<void(const QList<ContentCategory>&)> count = [&](const QList<ContentCategory>& list) {
        for (const auto& c : list) {
            files += int(c.contentFiles.size());
            count(c.children);
        }
    };
    count(categories);
    printTree(categories, 0);
    printLine(QStringLiteral("%1: %2, %3")
              .arg(typeName, counted(categories.size(), "top-level category", "top-level categories"),
                   counted(files, "file")));
    return 0;
}

int download(SOAPService& soap, const LibraryOptions& options)
{
    const QString command = QStringLiteral("library download");
    if (options.arguments.isEmpty())
        return usageError(command, QStringLiteral("missing PATH, the server path of a file to download"));
    // Without --batch exactly one path is accepted, so arguments.first() below is the whole
    // request.
    if (!options.batch && options.arguments.size() != 1)
        return usageError(command, QStringLiteral("several paths need --batch"));
    BackupService backup(&soap);
    try {
        if (options.batch) {
            const auto entries = awaitFuture(soap.downloadImageDataBatch(
                options.productID.value_or(0), QLatin1String(SOAPService::standardProductLine), options.arguments));
            // Each entry is saved under the path it carries, not by its position in the request,
            // so an answer with fewer entries than paths still puts each file in its place.
            for (const auto& entry : entries) {
                backup.saveFile(entry.data, entry.path);
                printLine(QStringLiteral("Saved %1 to %2").arg(counted(entry.data.size(), "byte"), entry.path));
            }
            printLine(QStringLiteral("%1 of %2 answered")
                      .arg(entries.size())
                      .arg(counted(options.arguments.size(), "path")));
            // A short answer is a failure even though the files that came are kept: three paths
            // and two entries give status 1.
            return entries.size() == options.arguments.size() ? 0 : 1;
        }
        const QString path = options.arguments.first();
        const QByteArray data = awaitFuture(
            soap.downloadImageData(options.productID.value_or(0), QLatin1String(SOAPService::standardProductLine), path));
        backup.saveFile(data, path);
        printLine(QStringLiteral("Saved %1 to %2/%3").arg(counted(data.size(), "byte"), *BackupService::backupFolderURL(), path));
    } catch (...) {
        return fail(describeException(std::current_exception()));
    }
    return 0;
}

// The connectivity monitor's check, once, over the application's own client.
int hello(const LibraryOptions& options)
{
    // The monitor's check takes no client as a parameter, so the options have to be set on the
    // shared one before the check starts.
    SOAPService& soap = application().library().soap();
    configure(soap, options);
    try {
        // An answer of false is still a completed check and exits 0; only an exception makes the
        // command fail. A script has to read the printed word.
        const bool answered = awaitFuture(application().networkMonitor().check());
        printLine(answered ? QStringLiteral("true") : QStringLiteral("false"));
    } catch (...) {
        return fail(describeException(std::current_exception()));
    }
    return 0;
}

// The options and arguments of one library command; a usage error exits 2.
int run(const QString& sub, const QStringList& args)
{
    const QString command = QStringLiteral("library ") + sub;
    QString error;
    auto options = parseOptions(args, error);
    if (!options)
        return usageError(command, error);
    const QStringList& positional = options->arguments;
    if (sub == u"fetch-required" && !positional.isEmpty())
        return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(positional.first()));
    if (sub == u"tree" && positional.isEmpty())
        return usageError(command, QStringLiteral("missing TYPE: Layouts, Graphics or Blanks"));
    if (sub == u"tree" && positional.size() > 1)
        return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(positional[1]));
    // Handled before the local client below is made, since hello works on the application's client
    // instead.
    if (sub == u"hello") {
        if (!positional.isEmpty())
            return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(positional.first()));
        return hello(*options);
    }
    // Lives until the chosen command returns; the commands wait for their futures before
    // returning, so their requests are made while it exists.
    SOAPService soap;
    configure(soap, *options);
    if (sub == u"fetch-required")
        return fetchRequired(soap);
    if (sub == u"tree")
        return tree(soap, positional.first());
    // Reached by every name not matched above, so a new sub-command needs its own branch before
    // this line. The number of paths is checked in download, because it depends on --batch.
    return download(soap, *options);
}

// Sub-commands of "library"; each registers under its two-word name (Command.h).
const CommandRegistration fetchRequiredRegistration({
    QStringLiteral("library fetch-required"), QStringLiteral("[--endpoint URL] [--timeout SECONDS]"),
    QStringLiteral("fetch the catalogues and other required files missing from the library folder"),
    [](const QStringList& args) { return run(QStringLiteral("fetch-required"), args); }});
const CommandRegistration treeRegistration({
    QStringLiteral("library tree"), QStringLiteral("TYPE [--endpoint URL] [--timeout SECONDS]"),
    QStringLiteral("print the catalogue of TYPE (Layouts, Graphics or Blanks), fetching required files first"),
    [](const QStringList& args) { return run(QStringLiteral("tree"), args); }});
const CommandRegistration downloadRegistration({
    QStringLiteral("library download"),
    QStringLiteral("[--batch] PATH... [--endpoint URL] [--timeout SECONDS] [--product-id N]"),
    QStringLiteral("download files by server path into the library folder (several in one request with --batch)"),
    [](const QStringList& args) { return run(QStringLiteral("download"), args); }});

const CommandRegistration helloRegistration({
    QStringLiteral("library hello"), QStringLiteral("[--endpoint URL] [--timeout SECONDS]"),
    QStringLiteral("send the connectivity check (HelloWorld) once; prints true or false"),
    [](const QStringList& args) { return run(QStringLiteral("hello"), args); }});

} // namespace
