#include "app/HelpBook.h"

#include "platform/DiagnosticLog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

const QList<HelpBook::Page>& HelpBook::pages()
{
    static const QList<Page> pages{
        {"index", "index.html"},
        {"2903", "designs.html"},
        {"2030", "document-setup.html"},
        {"2142", "calendar-setup.html"},
    };
    return pages;
}

HelpBook::HelpBook() : HelpBook(Environment{}) {}

HelpBook::HelpBook(Environment environment)
    : m_folder(environment.folder.isEmpty() ? findBook() : environment.folder), m_open(std::move(environment.open))
{
    if (!m_open)
        m_open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QString HelpBook::findBook()
{
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {program.filePath(QStringLiteral("help")),
                                     program.filePath(QStringLiteral("../share/tallowby-quillory/help"))}) {
        if (QFileInfo::exists(candidate + QStringLiteral("/index.html")))
            return QDir::cleanPath(candidate);
    }
    return {};
}

std::optional<QUrl> HelpBook::url(const QString& anchor) const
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
        const QByteArray id = QByteArrayLiteral("id=\"") + anchor.toUtf8() + '"';
        if (!file.readAll().contains(id))
            return std::nullopt;
        QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
        url.setFragment(anchor);
        return url;
    }
    return std::nullopt;
}

void HelpBook::openHelp(const QString& anchor)
{
    m_openedAnchors.append(anchor);
    const std::optional<QUrl> address = url(anchor);
    if (!address) {
        DiagnosticLog::line(m_folder.isEmpty()
                                ? QStringLiteral("📖 HelpBook: no help book beside the program; not opening ") + anchor
                                : QStringLiteral("📖 HelpBook: the help book has no anchor ") + anchor);
        return;
    }
    m_open(*address);
}

void HelpBook::openHelp(const QString& book, const QString& anchor)
{
    if (book != QLatin1String(helpBookIdentifier) && book != QLatin1String(appHelpBookName)) {
        DiagnosticLog::line(QStringLiteral("📖 HelpBook: no help book named ") + book);
        return;
    }
    openHelp(anchor);
}
