/*
 * Turns an anchor into the address of a local help page and hands it to an opener, by default the
 * desktop's browser. The folder is settled at construction; each request then finds the page in
 * the table, reads it from disk and checks that the id is in it before the opener is called. A
 * request that stops on the way is logged and passed to the failure handler.
 */
#include "app/HelpBook.h"

#include "platform/DiagnosticLog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

const QList<HelpBook::Page>& HelpBook::pages()
{
    // Anchors may share a page, but the lookup stops at the first row with a given anchor, so a
    // second row for it would have no effect. A new anchor needs both a row here and an element
    // with that id in the page.
    static const QList<Page> pages{
        {"index", "index.html"},
        {"2903", "designs.html"},
        {"2030", "document-setup.html"},
        {"2142", "calendar-setup.html"},
        {"scratch", "designs.html"},
        {"shapes", "shapes-frames.html"},
        {"frames", "shapes-frames.html"},
        {"graphics", "graphics.html"},
        {"editing", "editing.html"},
        {"toolbar", "editing.html"},
        {"saving", "saving.html"},
        {"printing", "printing.html"},
        {"settings", "settings.html"},
        {"uninstall", "settings.html"},
    };
    return pages;
}

HelpBook::HelpBook() : HelpBook(Environment{}) {}

HelpBook::HelpBook(Environment environment)
    : m_folder(environment.folder.isEmpty() ? findBook() : environment.folder), m_open(std::move(environment.open))
{
    // Calling an empty std::function throws, so the default has to be in place before the first
    // request.
    if (!m_open)
        m_open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QStringList HelpBook::candidateFolders()
{
    const QDir program(QCoreApplication::applicationDirPath());
    // The order is the preference. For a program in /usr/bin the candidates are /usr/bin/help,
    // then /usr/share/tallowby-quillory/help, as cleanPath folds the "..".
    return {QDir::cleanPath(program.filePath(QStringLiteral("help"))),
            QDir::cleanPath(program.filePath(QStringLiteral("../share/tallowby-quillory/help")))};
}

QString HelpBook::findBook()
{
    for (const QString& candidate : candidateFolders()) {
        if (QFileInfo::exists(candidate + QStringLiteral("/index.html")))
            return QDir::cleanPath(candidate);
    }
    return {};
}

std::optional<QString> HelpBook::pageText(const QString& anchor, QString* path) const
{
    if (m_folder.isEmpty())
        return std::nullopt;
    for (const Page& page : pages()) {
        if (anchor != QLatin1String(page.anchor))
            continue;
        QFile file(QDir(m_folder).filePath(QLatin1String(page.file)));
        // Our own few pages of a few kilobytes each.
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Written only once the file is open; on every other way out the caller's string stays as
        // it was.
        if (path)
            *path = QFileInfo(file).absoluteFilePath();
        return QString::fromUtf8(file.readAll());
    }
    return std::nullopt;
}

std::optional<QUrl> HelpBook::url(const QString& anchor) const
{
    QString path;
    const std::optional<QString> text = pageText(anchor, &path);
    // The quotes on both sides make this a match of the whole id: "shapes" is not found in
    // id="shapes-list".
    if (!text || !text->contains(QStringLiteral("id=\"") + anchor + QLatin1Char('"')))
        return std::nullopt;
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(anchor);
    return url;
}

QString HelpBook::sectionTitle(const QString& anchor) const
{
    const std::optional<QString> text = pageText(anchor);
    if (!text)
        return {};
    // The element the anchor names, up to its end: our pages give each
    // section's heading the id and keep it on one line.
    const QRegularExpression element(QStringLiteral("<(h[1-6])[^>]*\\sid=\"%1\"[^>]*>(.*?)</\\1>")
                                         .arg(QRegularExpression::escape(anchor)));
    // The back-reference ties the closing tag to the opening level, and "." does not match a
    // newline, so a heading broken over lines gives an empty title.
    const QRegularExpressionMatch match = element.match(*text);
    if (!match.hasMatch())
        return {};
    // Plain text, without a text document: the tool asks without a GUI.
    QString heading = match.captured(2);
    // Tags go before entities are decoded, otherwise a heading's literal "&lt;b&gt;" would turn
    // into a tag and vanish. "&amp;" comes last so that "&amp;lt;" ends as "&lt;" and is not
    // decoded twice.
    heading.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    heading.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return heading.simplified();
}

bool HelpBook::openHelp(const QString& anchor)
{
    // Recorded before any check, so requests that fail are in the list too.
    m_openedAnchors.append(anchor);
    if (m_folder.isEmpty()) {
        fail(QStringLiteral("📖 HelpBook: no help book beside the program; not opening ") + anchor,
             {QStringLiteral("The help book is not installed with the program."),
              candidateFolders().join(QStringLiteral(", ")), QString()});
        return false;
    }
    const std::optional<QUrl> address = url(anchor);
    const QString index = QDir(m_folder).filePath(QStringLiteral("index.html"));
    if (!address) {
        fail(QStringLiteral("📖 HelpBook: the help book has no anchor ") + anchor,
             {QStringLiteral("The help book has no page on this topic."), index, QString()});
        return false;
    }
    // Without a browser for the page (none registered with the desktop) the
    // request would end in nothing but a line in the log.
    if (!m_open(*address)) {
        fail(QStringLiteral("📖 HelpBook: no program took ") + address->toString(),
             {QStringLiteral("No web browser is set up to show it."), address->toLocalFile(), sectionTitle(anchor)});
        return false;
    }
    return true;
}

bool HelpBook::openHelp(const QString& book, const QString& anchor)
{
    // A wrong book name is only logged: the anchor is not recorded and the failure handler is not
    // called.
    if (book != QLatin1String(helpBookIdentifier) && book != QLatin1String(appHelpBookName)) {
        DiagnosticLog::line(QStringLiteral("📖 HelpBook: no help book named ") + book);
        return false;
    }
    return openHelp(anchor);
}

void HelpBook::fail(const QString& log, Failure failure)
{
    DiagnosticLog::line(log);
    if (m_failed)
        m_failed(failure);
}
