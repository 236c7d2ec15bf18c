// qmrf-tool version: the About window's version line.
// qmrf-tool help-url ANCHOR: the address the help book opens for ANCHOR.
#include "Command.h"

#include "app/AppVersion.h"
#include "app/HelpBook.h"

#include <QTextStream>

namespace {

int printVersion(const QStringList& args)
{
    if (!args.isEmpty())
        return usageError(QStringLiteral("version"), QStringLiteral("takes no arguments"));
    QTextStream(stdout) << AppVersion::versionText() << '\n';
    return 0;
}

int printHelpUrl(const QStringList& args)
{
    if (args.size() != 1)
        return usageError(QStringLiteral("help-url"), QStringLiteral("needs one anchor"));
    // Only the address: the book is looked for as the application looks for it.
    const HelpBook book(HelpBook::Environment{{}, [](const QUrl&) { return false; }});
    if (book.folder().isEmpty())
        return fail(QStringLiteral("no help book beside the program"));
    const std::optional<QUrl> url = book.url(args.first());
    if (!url)
        return fail(QStringLiteral("the help book has no anchor ") + args.first());
    QTextStream(stdout) << url->toString() << '\n';
    return 0;
}

} // namespace

static CommandRegistration version({QStringLiteral("version"), QString(),
                                    QStringLiteral("print the version line of the About window"), printVersion});
static CommandRegistration helpUrl({QStringLiteral("help-url"), QStringLiteral("ANCHOR"),
                                    QStringLiteral("print the address the help book opens for ANCHOR"),
                                    printHelpUrl});
