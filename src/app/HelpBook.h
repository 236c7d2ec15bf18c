#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The application's help book: our own HTML pages in a folder "help" beside
// the program (the build tree) or under the prefix's share folder (an
// installation), each anchor an element id on one of its pages. Opening an
// anchor hands the page's address to the desktop's browser. Main thread.
class HelpBook {
public:
    // The two names the book is asked for by; both reach this book.
    static constexpr const char* helpBookIdentifier = "com.tallowby.TQYMac2025v23.help";
    static constexpr const char* appHelpBookName = "TQY_Mac_2025_v23";
    // Every anchor the program opens, and the page that holds it.
    struct Page {
        const char* anchor;
        const char* file;
    };
    static const QList<Page>& pages();

    struct Environment {
        // The book's folder; found beside the program when empty.
        QString folder;
        // Opens an address; QDesktopServices::openUrl when unset.
        std::function<bool(const QUrl&)> open;
    };

    HelpBook();
    explicit HelpBook(Environment environment);

    // The book's folder for the running program: "help" beside the
    // executable, else "../share/tallowby-quillory/help" from it; empty when
    // neither holds the book's first page.
    static QString findBook();
    QString folder() const { return m_folder; }

    // The address of `anchor`: its page and the fragment; none when the book
    // is missing or no page of it has an element with that id.
    std::optional<QUrl> url(const QString& anchor) const;
    // The heading of the section `anchor` opens ("Inserting shapes"), as the
    // page shows it; empty when the book has no such anchor or its element
    // holds no text.
    QString sectionTitle(const QString& anchor) const;

    // Why a request opened nothing, for the user: what went wrong and where
    // the book is (or was looked for), so it can be opened by hand.
    struct Failure {
        QString reason;
        // The page's file, or the book's folder; the folders looked in when
        // there is no book.
        QString location;
        // The section of that page to read, when the page is known.
        QString section;
    };
    // Replaces what opens an address (tests, a desktop of another kind).
    void setOpener(std::function<bool(const QUrl&)> open) { m_open = std::move(open); }
    // Told of every request that opens nothing; the application shows it.
    void setFailureHandler(std::function<void(const Failure&)> handler) { m_failed = std::move(handler); }

    // Opens the book at `anchor`; false when nothing could be opened (no
    // book, no such anchor, no browser taking the page), which is logged and
    // handed to the failure handler.
    bool openHelp(const QString& anchor);
    // The same, for a caller that names the book (either of its names).
    bool openHelp(const QString& book, const QString& anchor);
    // Every anchor asked for, in order.
    const QStringList& openedAnchors() const { return m_openedAnchors; }

private:
    // The text of the page that holds `anchor`; none when it cannot be read.
    std::optional<QString> pageText(const QString& anchor, QString* file = nullptr) const;
    void fail(const QString& log, Failure failure);
    // The folders a book is looked for in, for the running program.
    static QStringList candidateFolders();

    QString m_folder;
    std::function<bool(const QUrl&)> m_open;
    std::function<void(const Failure&)> m_failed;
    QStringList m_openedAnchors;
};
