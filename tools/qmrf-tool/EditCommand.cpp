// qmrf-tool edit DOC [SCRIPT]
//
// Opens DOC through the document controller as an editor window would (its
// own undo stack, the key document) and runs a script of commands, one a line,
// from SCRIPT or standard input. Each command that answers prints one JSON
// line. Blank lines and lines starting with "#" are skipped.
//
//   state                        the editing state of the document; a site whose
//                                picture is known shows its size in pixels as "image"
//   panel N                      make panel N (from 0) the current one
//   undo, redo                   the undo stack
//   save, save-as PATH           save as the editor does (Save As converts a copy
//                                to the current units and header, and takes the
//                                new path only once it is written)
//   guide add|remove h|v POS     add a ruler guide, or remove the first at exactly POS
//   select ID…                   replace the selection with these sites
//   select-all                   select the selectable sites of the current panel
//   select-next, select-previous the next or previous selectable site of the panel (Tab, Shift-Tab)
//   deselect                     the Deselect All request
//   arrange front|back|forward|backward
//                                the Arrange menu's stacking requests, undoable
//   group, ungroup               the Arrange menu's group requests
//   center h|v                   the Arrange menu's centring of the selection on the
//                                panel's vertical (h) or horizontal (v) centre line;
//                                the sites of the current panel, as the canvas builds
//                                them, move each with its own "Move Object" step
//   move ID DX DY                move a site by DX, DY layout units
//   move-group DX DY             move the selected sites as one step
//   rotate ID RADIANS            set a site's rotation
//   resize ID LENGTH BREADTH     set a site's size, the rest of its placement kept
//   skew ID VALUE                set a site's skew
//   arc straight|up|down         the arc requests, on the selected text sites
//   text ID STRING               replace a text site's text (the rest of the
//                                line, where "\n" starts a new line and "\\" is
//                                one backslash) as plain text in its current
//                                attributes; its box grows as the editor window
//                                grows it while the text is typed (to the longest
//                                line, within the page; to the lines' height)
//   shape-style ID FILL OUTLINE THICKNESS
//                                colours as #RRGGBBAA
//   delete, copy, cut, paste     the Edit menu on the selection; paste goes to
//                                the current panel
//   clipboard-set TYPE FILE      put FILE's bytes on the clipboard under TYPE
//   clipboard-get TYPE FILE      write what the clipboard holds under TYPE to FILE
//                                (FILE is the rest of the line)
//   insert-image PATH            insert an image file as a site of the current panel
//   insert-graphic CATEGORY-PATH NAME
//                                the graphics picker's Library insertion: the Graphics
//                                catalogue file NAME (the rest of the line) of the
//                                category CATEGORY-PATH ("quoted" when it holds blanks),
//                                downloaded into the library folder when missing, then
//                                the insert request, which the document answers as the
//                                key editor does; prints {"path": LOCAL}
//   insert-shape CATEGORY-PATH NAME, insert-frame CATEGORY-PATH NAME
//                                the same as the shapes and the frames picker insert:
//                                NAME fetched as the PDF shape or the PNG frame, which
//                                becomes a shape or a photo frame
//   frame-image ID PATH          put an image file into a frame (converted in the
//                                background: see wait)
//   frame-transform ID DX DY SCALE RADIANS
//                                move, zoom and turn a frame's picture; DX, DY in
//                                points of a canvas of the panel's size at the
//                                document's dpi
//   frame-button ID BUTTON       press a button of the frame toolbar for frame ID:
//                                zoom-in, zoom-out, rotate-left-1, rotate-left-10,
//                                rotate-right-1, rotate-right-10, nudge-up,
//                                nudge-down, nudge-left, nudge-right; prints what
//                                it posted, {"posted": NAME, "siteID": ID, …} with
//                                the request's numbers, and lets the page answer it
//   wait                         until the document's background work (site
//                                images, frame pictures) is done and applied
//   insert-text                  the editor's Insert Text: "New Text", 24 pt, black,
//                                in the "defaultFont" setting's family (Helvetica),
//                                on the current panel; prints {"inserted": ID}
//   revert                       Revert to Saved: the undo stack emptied and the
//                                file read again
//   page-status                  the current panel as the editor window shows it:
//                                {"panel": N, "title": …, "canvas": [W, H], "status": …}
//                                (the canvas in points at zoom 1; the status line in the
//                                unit of the "measurements" setting)
//   stats                        the bottom bar's read-out of the selection, as the
//                                editor window shows it: {"name": …, "texts": [six
//                                texts]}, {} when there is none (the "measurements"
//                                setting; screen values by the current panel's canvas)
//   handle ID HANDLE DX DY [--zoom Z]
//                                a drag on a selection handle of the site, as on the
//                                canvas: a press on HANDLE (topLeft, topMiddle, topRight,
//                                middleLeft, middleRight, bottomLeft, bottomMiddle,
//                                bottomRight, rotation, skew, center), a move by DX, DY
//                                screen pixels at zoom Z (1 by default), a release
//   group-handle HANDLE DX DY [--zoom Z]
//                                the same on the frame of the selected group
//   page-size W H [--keep-objects]
//                                the "Dimensions" sheet's OK: every page W × H in the
//                                unit of the "measurements" setting, the sites scaled
//                                along unless --keep-objects; one step without a name
//
// Numbers are read as the C locale writes them; "nan" and "inf" are numbers,
// which the controller refuses.
//
// The selection commands register no undo step, as the keyboard and the
// canvas do not. The arrange and group commands are posted as the menu posts
// them; the document's window is the key editor window, so it is the one that
// acts on them, with its own undo stack.
//
// Exit status: 0 when the script ran to its end; 1 when DOC does not open
// (one line on standard error says why); 2 at an unknown command or a
// malformed line ("line N: …" on standard error), where the run stops.
// A command the controller refuses prints {"refused": …, "reason": …} and the
// run goes on.
#include "Command.h"
#include "DocumentArguments.h"

#include "app/AppServices.h"
#include "editor/DocumentSetup.h"
#include "editor/EditorDocument.h"
#include "editor/EditorPages.h"
#include "editor/SiteStats.h"
#include "platform/SettingsStore.h"

#include "canvas/HandleGestures.h"
#include "canvas/InsertedPicture.h"
#include "canvas/PageImageRenderer.h"
#include "canvas/SiteHandles.h"
#include "canvas/SiteRequests.h"
#include "canvas/SiteToolbarRequests.h"
#include "canvas/TextBoxGrowth.h"
#include "editing/EditorWindowLink.h"
#include "editing/MenuState.h"
#include "editing/EditorWrapper.h"
#include "editing/FramePhoto.h"
#include "editing/ImageFile.h"
#include "editing/GuideManager.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "document/DesignLimits.h"
#include "document/SiteLookup.h"
#include "editing/SitePositionManager.h"
#include "editing/SiteSelectionManager.h"
#include "library/BackupService.h"
#include "library/ContentFile.h"
#include "library/ContentType.h"
#include "library/DataHelper.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryServices.h"
#include "library/NotificationNames.h"
#include "library/SiteArtwork.h"
#include "platform/NotificationCenter.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>
#include <QScopeGuard>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// A script's one line of text made the text it stands for: "\n" a line
// break, "\\" one backslash; any other backslash is kept as it is.
QString lineBreaksUnescaped(const QString& line)
{
    QString text;
    text.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size() && (line[i + 1] == u'n' || line[i + 1] == u'\\')) {
            text += line[i + 1] == u'n' ? QChar(u'\n') : QChar(u'\\');
            ++i;
        } else {
            text += line[i];
        }
    }
    return text;
}

// --- One JSON line, keys in the order written -------------------------------

QByteArray jsonString(const QString& value)
{
    QByteArray out = "\"";
    for (QChar c : value) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        default:
            if (u < 0x20)
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0')).toLatin1();
            else
                out += QString(c).toUtf8();
        }
    }
    return out + '"';
}

QByteArray jsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray jsonBool(bool value)
{
    return value ? "true" : "false";
}

template <typename List, typename Write>
QByteArray jsonArray(const List& items, Write write)
{
    QByteArrayList parts;
    for (const auto& item : items)
        parts << write(item);
    return '[' + parts.join(", ") + ']';
}

// {"key": value, …} from pairs whose values are JSON already.
QByteArray jsonObject(const QList<QPair<const char*, QByteArray>>& fields)
{
    QByteArrayList parts;
    for (const auto& [key, value] : fields)
        parts << jsonString(QString::fromLatin1(key)) + ": " + value;
    return '{' + parts.join(", ") + '}';
}

// --- The script runner ------------------------------------------------------

// The script's lines as they come from a file descriptor (a file, or
// standard input fed by a pipe or a person), each without its line break; a
// last line without one is a line too. It tells whether the next line is
// already there, without waiting for it.
class ScriptLines {
public:
    explicit ScriptLines(int fd) : m_fd(fd) {}

    // False at the end of the input (or when it cannot be read further).
    bool next(std::string& line)
    {
        for (;;) {
            const std::size_t end = m_buffer.find('\n', m_start);
            if (end != std::string::npos) {
                line.assign(m_buffer, m_start, end - m_start);
                m_start = end + 1;
                return true;
            }
            if (m_ended) {
                if (m_start >= m_buffer.size())
                    return false;
                line.assign(m_buffer, m_start);
                m_start = m_buffer.size();
                return true;
            }
            read();
        }
    }

    // Whether next() would answer without waiting for more input.
    bool lineWaiting() const
    {
        if (m_ended || m_buffer.find('\n', m_start) != std::string::npos)
            return true;
        pollfd input{m_fd, POLLIN, 0};
        return ::poll(&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP)) != 0;
    }

private:
    void read()
    {
        m_buffer.erase(0, m_start);
        m_start = 0;
        char chunk[64 * 1024];
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got <= 0)
            m_ended = true;
        else
            m_buffer.append(chunk, std::size_t(got));
    }

    int m_fd;
    std::string m_buffer;
    std::size_t m_start = 0;
    bool m_ended = false;
};

// What a command did: nothing to add, a refusal, or a malformed line.
struct Outcome {
    enum class Kind { done, refused, malformed } kind = Kind::done;
    QString text; // the reason of a refusal, what is wrong with the line, or a note on what was done

    static Outcome done() { return {}; }
    static Outcome noted(QString note) { return {Kind::done, std::move(note)}; }
    static Outcome refused(QString reason) { return {Kind::refused, std::move(reason)}; }
    static Outcome malformed(QString what) { return {Kind::malformed, std::move(what)}; }
};

class EditScript {
public:
    // The document's window is the key window.
    explicit EditScript(EditorDocument& opened)
        : m_document(opened), m_handler(opened.handler()), m_wrapper(opened.wrapper()),
          m_undoStack(opened.undoStack()),
          m_siteRequests(
              m_wrapper, m_handler.context().notificationCenter(),
              [this] {
                  // The page's sites as the canvas at 100 % builds them.
                  return document() ? SiteTarget::forPage(*document(), m_panel, 72.0,
                                                          m_document.pageSource().stackingOrder())
                                    : QList<SiteTarget>();
              },
              [this] { return &m_undoStack; })
    {
        m_wrapper->panelState().updateKeyWindow(opened.window());

        add("state", [this](const QStringList& args, const QString&) {
            if (!args.isEmpty())
                return Outcome::malformed(QStringLiteral("usage: state"));
            printLine(stateJson());
            return Outcome::done();
        });
        add("panel", [this](const QStringList& args, const QString&) { return panel(args); });
        add("undo", [this](const QStringList& args, const QString&) { return undoOrRedo(args, true); });
        add("redo", [this](const QStringList& args, const QString&) { return undoOrRedo(args, false); });
        add("save", [this](const QStringList& args, const QString&) {
            if (!args.isEmpty())
                return Outcome::malformed(QStringLiteral("usage: save"));
            return saved(m_handler.save(m_wrapper.get()));
        });
        add("save-as", [this](const QStringList&, const QString& rest) {
            if (rest.isEmpty())
                return Outcome::malformed(QStringLiteral("usage: save-as PATH"));
            return saved(m_handler.saveAs(rest, m_wrapper.get()));
        });
        add("wait", [this](const QStringList& args, const QString&) {
            if (!args.isEmpty())
                return Outcome::malformed(QStringLiteral("usage: wait"));
            waitForBackgroundWork();
            return Outcome::done();
        });
        add("guide", [this](const QStringList& args, const QString&) { return guide(args); });
        add("select", [this](const QStringList& args, const QString&) { return select(args); });
        addPanelSelection("select-all", &SiteSelectionManager::selectAll);
        addPanelSelection("select-next", &SiteSelectionManager::selectNext);
        addPanelSelection("select-previous", &SiteSelectionManager::selectPrevious);
        addRequest("deselect", NotificationNames::requestDeselectAll);
        add("arrange", [this](const QStringList& args, const QString&) { return arrange(args); });
        addRequest("group", NotificationNames::GroupItemsAction);
        addRequest("ungroup", NotificationNames::UngroupItemsAction);
        add("center", [this](const QStringList& args, const QString&) {
            if (args.size() != 1 || (args[0] != QLatin1String("h") && args[0] != QLatin1String("v")))
                return Outcome::malformed(QStringLiteral("usage: center h|v"));
            post(args[0] == QLatin1String("h") ? NotificationNames::MoveToHorizontalCenterAction
                                               : NotificationNames::MoveToVerticalCenterAction);
            return Outcome::done();
        });
        addEdits();
        addGraphicInsertion();
        addFrameButtons();
        addPageStatus();
        addSiteStats();
        addWindowCommands();
        addHandleCommands();
    }

    // Runs the lines of `input` until its end (0) or a malformed line (2).
    int run(ScriptLines& input)
    {
        std::string raw;
        int number = 0;
        while (input.next(raw)) {
            ++number;
            const QString line = QString::fromUtf8(raw.data(), qsizetype(raw.size())).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            static const QRegularExpression space(QStringLiteral("\\s+"));
            const QString word = line.section(space, 0, 0);
            const QString rest = line.section(space, 1).trimmed();
            const QStringList args = rest.isEmpty() ? QStringList() : rest.split(space);
            auto command = m_commands.find(word);
            if (command == m_commands.end())
                return stop(number, QStringLiteral("unknown command \"%1\"").arg(word));
            // What shows or stores the page thumbnails sees them drawn.
            if (showsThumbnails(word))
                settle();
            const int stepsBefore = m_undoStack.count();
            Outcome outcome = command->second(args, rest);
            // An edit that would leave a number no design may hold is taken
            // back and refused, so a save never writes one.
            if (outcome.kind == Outcome::Kind::done && m_undoStack.count() > stepsBefore) {
                if (const std::optional<QString> impossible = impossibleNumber()) {
                    settle();
                    m_undoStack.undo();
                    outcome = Outcome::refused(*impossible);
                }
            }
            // The page thumbnails are drawn again after each edit; while the
            // next command is already waiting they are left to follow on
            // their worker, drawn once from the document as it then is,
            // rather than once per command.
            if (input.lineWaiting())
                settleBesidesThumbnails();
            else
                settle();
            if (outcome.kind == Outcome::Kind::malformed)
                return stop(number, outcome.text);
            if (outcome.kind == Outcome::Kind::refused)
                printLine(jsonObject({{"refused", jsonString(word)}, {"reason", jsonString(outcome.text)}}));
            else if (!outcome.text.isEmpty())
                printLine(jsonObject({{"noted", jsonString(word)}, {"note", jsonString(outcome.text)}}));
        }
        return 0;
    }

    // What the document holds that no design may (DesignLimits), in words;
    // none when it holds nothing of the kind.
    std::optional<QString> impossibleNumber()
    {
        const QMRFFile* file = document();
        if (!file)
            return std::nullopt;
        if (const std::optional<QString> pages = DesignLimits::impossiblePagesReason(*file))
            return QStringLiteral("the document could not be opened again: %1").arg(*pages);
        for (const auto& panel : file->zedocument.greetingCard.panels) {
            for (const Site& site : panel.sites) {
                if (const QString why = DesignLimits::impossibleSiteReason(site); !why.isEmpty())
                    return QStringLiteral("site %1 would be left out: its %2").arg(site.id(), why);
            }
        }
        return std::nullopt;
    }

    // Lets the work the controller queued (announcements, thumbnails) finish.
    // Background work (site images, frame pictures) goes on; see wait.
    void settle()
    {
        while (m_handler.hasDeferredWork()) {
            QEventLoop loop;
            QObject::connect(&m_handler, &QMRFFileHandler::deferredWorkFinished, &loop, &QEventLoop::quit);
            if (m_handler.hasDeferredWork())
                loop.exec();
        }
    }

    // The same, but a page thumbnail being drawn again may go on.
    void settleBesidesThumbnails()
    {
        while (m_handler.hasDeferredWorkBesidesThumbnails())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    static bool showsThumbnails(const QString& word)
    {
        return word == QLatin1String("state") || word == QLatin1String("save") || word == QLatin1String("save-as");
    }

    // Until the background work is done, its results applied and what they
    // queued settled.
    void waitForBackgroundWork()
    {
        while (m_handler.hasBackgroundWork() || m_handler.hasDeferredWork()) {
            QEventLoop loop;
            QObject::connect(&m_handler, &QMRFFileHandler::backgroundWorkFinished, &loop, &QEventLoop::quit);
            QObject::connect(&m_handler, &QMRFFileHandler::deferredWorkFinished, &loop, &QEventLoop::quit);
            if (m_handler.hasBackgroundWork())
                loop.exec();
            settle();
        }
    }

private:
    using Run = std::function<Outcome(const QStringList& args, const QString& rest)>;

    void add(const char* name, Run run) { m_commands[QString::fromLatin1(name)] = std::move(run); }

    // A command without arguments that posts a request as the menus do.
    void addRequest(const char* name, QLatin1String request)
    {
        add(name, [this, name, request](const QStringList& args, const QString&) {
            if (!args.isEmpty())
                return Outcome::malformed(QStringLiteral("usage: %1").arg(QString::fromLatin1(name)));
            post(request);
            return Outcome::done();
        });
    }

    using PanelSelection = void (SiteSelectionManager::*)(int, const QMRFFile&, QUndoStack*);

    // A selection command of the canvas on the current panel, without undo.
    void addPanelSelection(const char* name, PanelSelection operation)
    {
        add(name, [this, name, operation](const QStringList& args, const QString&) {
            if (!args.isEmpty())
                return Outcome::malformed(QStringLiteral("usage: %1").arg(QString::fromLatin1(name)));
            if (!document())
                return Outcome::refused(QStringLiteral("no document is open"));
            (m_wrapper->selectionManager().*operation)(m_panel, *document(), nullptr);
            return Outcome::done();
        });
    }

    void post(QLatin1String name) { m_handler.context().notificationCenter().post(name); }

    // The content library posts the insert request; the document takes it as
    // the key editor window does, on the current panel.
    void addGraphicInsertion()
    {
        if (EditorWindowLink* link = m_document.link()) {
            link->observeKeyRequest(QLatin1String(NotificationNames::InsertGraphic), [this](const Notification& n) {
                const QString path = n.userInfo.value(QStringLiteral("filePath")).toString();
                QString error;
                // As the editor reads it: a basic shape's PDF is a picture too.
                const auto picture = InsertedPicture::read(path, &error);
                if (!picture) {
                    m_insertRefusal = QStringLiteral("%1 is not a readable image: %2").arg(path, error);
                    return;
                }
                // The kind the sender asked for: the frames picker's frame.
                std::optional<Site::SiteType> kind;
                const QVariant siteType = n.userInfo.value(QStringLiteral("siteType"));
                if (siteType.metaType() == QMetaType::fromType<Site::SiteType>())
                    kind = siteType.value<Site::SiteType>();
                if (!m_handler.insertImage(*picture, path, m_panel, stack(), kind))
                    m_insertRefusal = QStringLiteral("the panel has no size, or the image no usable size");
                else
                    m_insertRefusal = QString();
            });
        }
        add("insert-graphic", [this](const QStringList&, const QString& rest) {
            return insertGraphic(rest, Site::SiteType::graphic, QStringLiteral("insert-graphic"));
        });
        add("insert-shape", [this](const QStringList&, const QString& rest) {
            return insertGraphic(rest, Site::SiteType::shape, QStringLiteral("insert-shape"));
        });
        add("insert-frame", [this](const QStringList&, const QString& rest) {
            return insertGraphic(rest, Site::SiteType::frame, QStringLiteral("insert-frame"));
        });
    }

    Outcome insertGraphic(const QString& rest, Site::SiteType kind, const QString& command)
    {
        const QString usage = QStringLiteral("usage: %1 CATEGORY-PATH NAME").arg(command);
        QString category;
        QString name;
        if (rest.startsWith(QLatin1Char('"'))) {
            const qsizetype end = rest.indexOf(QLatin1Char('"'), 1);
            if (end < 0)
                return Outcome::malformed(usage);
            category = rest.mid(1, end - 1);
            name = rest.mid(end + 1).trimmed();
        } else {
            static const QRegularExpression space(QStringLiteral("\\s+"));
            category = rest.section(space, 0, 0);
            name = rest.section(space, 1).trimmed();
        }
        if (category.isEmpty() || name.isEmpty())
            return Outcome::malformed(usage);
        if (!document())
            return Outcome::refused(QStringLiteral("no document is open"));
        LibraryServices& library = application().library();
        library.backup().createBackupFolderIfNeeded();
        ContentFile file;
        file.id = QUuid::createUuid();
        file.name = name;
        std::optional<QString> path;
        m_insertRefusal.reset();
        try {
            path = awaitFuture(library.dataHelper().insertContentFile(category, ContentType::graphics, file, kind,
                                                                     false));
        } catch (...) {
            return Outcome::refused(describeException(std::current_exception()));
        }
        if (!path)
            return Outcome::refused(QStringLiteral("there is no library folder"));
        // The request is queued on this thread: let it arrive.
        for (int turn = 0; turn < 10 && !m_insertRefusal; ++turn)
            QCoreApplication::processEvents();
        if (!m_insertRefusal)
            return Outcome::refused(QStringLiteral("the insert request did not arrive"));
        if (!m_insertRefusal->isEmpty())
            return Outcome::refused(*m_insertRefusal);
        printLine(jsonObject({{"path", jsonString(*path)}}));
        return Outcome::done();
    }

    static int stop(int line, const QString& message)
    {
        std::fprintf(stderr, "line %d: %s\n", line, qPrintable(message));
        return 2;
    }

    const QMRFFile* document() const { return m_handler.qmrfFile() ? &*m_handler.qmrfFile() : nullptr; }

    int panelCount() const { return document() ? int(document()->zedocument.greetingCard.panels.size()) : 0; }

    // Commands that name sites refuse ids the document does not hold.
    std::optional<Outcome> requireSites(const QStringList& ids) const
    {
        for (const QString& id : ids) {
            if (!document() || !locateSite(id, *document()))
                return Outcome::refused(QStringLiteral("no site \"%1\"").arg(id));
        }
        return std::nullopt;
    }

    Outcome panel(const QStringList& args)
    {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        if (args.size() != 1 || !digits.match(args[0]).hasMatch())
            return Outcome::malformed(QStringLiteral("usage: panel N (a panel number from 0)"));
        bool ok = false;
        const int index = args[0].toInt(&ok);
        if (!ok || index >= panelCount())
            return Outcome::refused(QStringLiteral("no panel %1 (the document has %2)").arg(args[0]).arg(panelCount()));
        m_panel = index;
        return Outcome::done();
    }

    Outcome undoOrRedo(const QStringList& args, bool undo)
    {
        if (!args.isEmpty())
            return Outcome::malformed(undo ? QStringLiteral("usage: undo") : QStringLiteral("usage: redo"));
        if (undo ? !m_undoStack.canUndo() : !m_undoStack.canRedo())
            return Outcome::refused(undo ? QStringLiteral("nothing to undo") : QStringLiteral("nothing to redo"));
        undo ? m_undoStack.undo() : m_undoStack.redo();
        return Outcome::done();
    }

    static Outcome saved(const std::optional<QMRFFileHandler::SaveError>& error)
    {
        return error ? Outcome::refused(error->message()) : Outcome::done();
    }

    Outcome guide(const QStringList& args)
    {
        const QString usage = QStringLiteral("usage: guide add|remove h|v POSITION");
        if (args.size() != 3)
            return Outcome::malformed(usage);
        const bool adding = args[0] == QLatin1String("add");
        if (!adding && args[0] != QLatin1String("remove"))
            return Outcome::malformed(usage);
        if (args[1] != QLatin1String("h") && args[1] != QLatin1String("v"))
            return Outcome::malformed(usage);
        const auto orientation =
            args[1] == QLatin1String("h") ? Guide::GuideOrientation::horizontal : Guide::GuideOrientation::vertical;
        bool ok = false;
        const double position = args[2].toDouble(&ok);
        if (!ok || !std::isfinite(position))
            return Outcome::malformed(usage);

        GuideManager& guides = m_wrapper->guideManager();
        QList<Guide> list = guides.guides();
        if (adding) {
            list.append(Guide{QUuid::createUuid(), orientation, position});
            guides.setGuides(std::move(list));
            return Outcome::done();
        }
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const Guide& g) { return g.orientation == orientation && g.position == position; });
        if (it == list.end())
            return Outcome::refused(QStringLiteral("no %1 guide at %2")
                                        .arg(args[1] == QLatin1String("h") ? QStringLiteral("horizontal")
                                                                           : QStringLiteral("vertical"),
                                             QString::fromLatin1(jsonNumber(position))));
        list.erase(it);
        guides.setGuides(std::move(list));
        return Outcome::done();
    }

    Outcome select(const QStringList& args)
    {
        if (args.isEmpty())
            return Outcome::malformed(QStringLiteral("usage: select ID [ID ...]"));
        if (auto refusal = requireSites(args))
            return *refusal;
        m_wrapper->selectionManager().restoreSelection(QSet<QString>(args.begin(), args.end()));
        return Outcome::done();
    }

    Outcome arrange(const QStringList& args)
    {
        static const std::map<QString, QLatin1String> requests{
            {QStringLiteral("front"), NotificationNames::BringToFrontAction},
            {QStringLiteral("back"), NotificationNames::SendToBackAction},
            {QStringLiteral("forward"), NotificationNames::BringForwardAction},
            {QStringLiteral("backward"), NotificationNames::SendBackwardAction},
        };
        const auto request = args.size() == 1 ? requests.find(args[0]) : requests.end();
        if (request == requests.end())
            return Outcome::malformed(QStringLiteral("usage: arrange front|back|forward|backward"));
        post(request->second);
        return Outcome::done();
    }

    // The sites of the current panel in stacking order, bottom first: those
    // in the shared order by their place there, then the rest in panel order.
    QList<const Site*> stackedSites() const
    {
        QList<const Site*> result;
        if (!document() || m_panel >= panelCount())
            return result;
        const auto& sites = document()->zedocument.greetingCard.panels[m_panel].sites;
        QList<bool> placed(sites.size(), false);
        for (const QString& id : m_document.pageSource().stackingOrder()) {
            for (qsizetype i = 0; i < sites.size(); ++i) {
                if (!placed[i] && sites[i].siteUUID && *sites[i].siteUUID == id) {
                    placed[i] = true;
                    result.append(&sites[i]);
                    break;
                }
            }
        }
        for (qsizetype i = 0; i < sites.size(); ++i) {
            if (!placed[i])
                result.append(&sites[i]);
        }
        return result;
    }

    QByteArray stateJson() const
    {
        QStringList undo;
        QStringList redo;
        for (int i = 0; i < m_undoStack.count(); ++i)
            (i < m_undoStack.index() ? undo : redo) << m_undoStack.text(i);
        QStringList selection = m_wrapper->selectionManager().selectedSiteIDs().values();
        selection.sort();

        QList<double> horizontal;
        QList<double> vertical;
        for (const Guide& g : m_wrapper->guideManager().guides())
            (g.orientation == Guide::GuideOrientation::horizontal ? horizontal : vertical) << g.position;

        QByteArrayList sites;
        const QList<const Site*> stacked = stackedSites();
        for (qsizetype z = 0; z < stacked.size(); ++z) {
            const Site& site = *stacked[z];
            const auto pivot = m_wrapper->positionManager().effectivePivot(site);
            QList<QPair<const char*, QByteArray>> fields{
                {"id", site.siteUUID ? jsonString(*site.siteUUID) : QByteArray("null")},
                {"type", QByteArray::number(site.type)},
                {"pivot", '[' + jsonNumber(pivot.x) + ", " + jsonNumber(pivot.y) + ']'},
                {"length", jsonNumber(site.placement.length)},
                {"breadth", jsonNumber(site.placement.breadth)},
                {"z", QByteArray::number(z)}};
            // The picture's own size, read without decoding it: the tool draws nothing.
            const QSize picture = site.siteUUID && site.miscGraphicFile
                                      ? m_handler.sitePictureSize(*site.miscGraphicFile)
                                      : QSize();
            if (!picture.isEmpty())
                fields.append({"image", '[' + QByteArray::number(picture.width()) + ", "
                                            + QByteArray::number(picture.height()) + ']'});
            sites << jsonObject(fields);
        }

        auto strings = [](const QStringList& list) { return jsonArray(list, jsonString); };

        // Groups as sorted lists of their members, in sorted order: the
        // group ids are random and the table has no order of its own.
        QList<QStringList> groups;
        for (const QSet<QString>& members : m_wrapper->selectionManager().siteGroups()) {
            QStringList list = members.values();
            list.sort();
            groups << list;
        }
        std::sort(groups.begin(), groups.end());

        const QVariantMap menuState = m_wrapper->selectionManager().arrangeMenuState();
        QByteArrayList menu; // the eight keys in menu order
        for (const QString& key : SiteSelectionManager::arrangeMenuKeys())
            menu << jsonString(key) + ": " + jsonBool(menuState.value(key).toBool());

        // The menu state as the key editor (this document) sees it.
        const MenuState& flags = m_handler.context().menuState();
        QByteArrayList menuFlags;
        for (const QString& name : MenuState::flagNames()) {
            const QVariant value = flags.property(name.toLatin1().constData());
            menuFlags << jsonString(name) + ": "
                             + (value.metaType().id() == QMetaType::Bool ? jsonBool(value.toBool())
                                                                         : QByteArray::number(value.toInt()));
        }

        auto numbers = [](const QList<double>& list) { return jsonArray(list, jsonNumber); };
        return jsonObject({{"edited", jsonBool(m_handler.isDocumentEdited())},
                           {"panel", QByteArray::number(m_panel)},
                           {"panels", QByteArray::number(panelCount())},
                           {"undo", strings(undo)},
                           {"redo", strings(redo)},
                           {"selection", strings(selection)},
                           {"guides", jsonObject({{"h", numbers(horizontal)}, {"v", numbers(vertical)}})},
                           {"sites", '[' + sites.join(", ") + ']'},
                           {"clipboard", jsonBool(m_handler.decodePastedSites().has_value())},
                           {"clipboardSites", QByteArray::number(m_handler.pastedSiteCount())},
                           {"thumbnails", QByteArray::number(m_handler.thumbnails().size())},
                           {"menuState", '{' + menuFlags.join(", ") + '}'},
                           {"groups", jsonArray(groups, strings)},
                           {"menu", '{' + menu.join(", ") + '}'}});
    }

    // A number as the C locale writes it ("nan" and "inf" included).
    static std::optional<double> number(const QString& text)
    {
        bool ok = false;
        const double value = QLocale::c().toDouble(text, &ok);
        if (ok)
            return value;
        const QString lower = text.toLower();
        for (const char* sign : {"", "+", "-"}) {
            const QString s = QString::fromLatin1(sign);
            if (lower == s + QLatin1String("nan"))
                return std::nan("");
            if (lower == s + QLatin1String("inf") || lower == s + QLatin1String("infinity"))
                return *sign == '-' ? -INFINITY : INFINITY;
        }
        return std::nullopt;
    }

    // The numbers of args[from...], or none when one is not a number.
    static std::optional<QList<double>> numbers(const QStringList& args, int from)
    {
        QList<double> values;
        for (int i = from; i < args.size(); ++i) {
            const auto value = number(args[i]);
            if (!value)
                return std::nullopt;
            values << *value;
        }
        return values;
    }

    // A colour written #RRGGBBAA.
    static std::optional<QColor> colour(const QString& text)
    {
        static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{8}$"));
        if (!form.match(text).hasMatch())
            return std::nullopt;
        auto byte = [&](int i) { return text.mid(1 + 2 * i, 2).toInt(nullptr, 16); };
        return QColor(byte(0), byte(1), byte(2), byte(3));
    }

    // TYPE and the rest of the line as FILE.
    static QStringList fileArguments(const QStringList& words, const QString& rest)
    {
        if (words.size() < 2)
            return words;
        static const QRegularExpression space(QStringLiteral("\\s+"));
        return {words[0], rest.section(space, 1).trimmed()};
    }

    static QClipboard* clipboard()
    {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    }

    static Outcome result(bool changed, const QString& reason)
    {
        return changed ? Outcome::done() : Outcome::refused(reason);
    }

    QUndoStack* stack() { return &m_undoStack; }

    void addEdits()
    {
        // ID and N numbers.
        auto siteEdit = [this](const char* name, const char* usage, int count,
                               std::function<bool(const QString&, const QList<double>&)> edit) {
            add(name, [this, usage, count, edit](const QStringList& args, const QString&) {
                const auto values = args.size() == count + 1 ? numbers(args, 1) : std::nullopt;
                if (!values)
                    return Outcome::malformed(QStringLiteral("usage: %1").arg(QString::fromLatin1(usage)));
                if (auto refusal = requireSites({args[0]}))
                    return *refusal;
                return result(edit(args[0], *values), QStringLiteral("the values are not usable"));
            });
        };
        siteEdit("move", "move ID DX DY", 2, [this](const QString& id, const QList<double>& v) {
            return m_handler.moveSite(id, v[0], v[1], stack());
        });
        siteEdit("rotate", "rotate ID RADIANS", 1, [this](const QString& id, const QList<double>& v) {
            return m_handler.rotateSite(id, v[0], stack());
        });
        siteEdit("skew", "skew ID VALUE", 1, [this](const QString& id, const QList<double>& v) {
            return m_handler.skewSite(id, v[0], stack());
        });
        siteEdit("resize", "resize ID LENGTH BREADTH", 2, [this](const QString& id, const QList<double>& v) {
            const auto location = locateSite(id, *document());
            auto placement =
                document()->zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex].placement;
            placement.length = v[0];
            placement.breadth = v[1];
            return m_handler.resizeSite(id, placement, stack());
        });
        add("move-group", [this](const QStringList& args, const QString&) {
            const auto values = args.size() == 2 ? numbers(args, 0) : std::nullopt;
            if (!values)
                return Outcome::malformed(QStringLiteral("usage: move-group DX DY"));
            return result(m_handler.moveGroup(m_wrapper->selectionManager().selectedSiteIDs(), (*values)[0],
                                              (*values)[1], stack()),
                          QStringLiteral("nothing selected in the document, or the values are not usable"));
        });
        add("arc", [this](const QStringList& args, const QString&) {
            static const std::map<QString, QLatin1String> requests{
                {QStringLiteral("straight"), NotificationNames::requestRemoveArc},
                {QStringLiteral("up"), NotificationNames::requestArcUp},
                {QStringLiteral("down"), NotificationNames::requestArcDown},
            };
            const auto request = args.size() == 1 ? requests.find(args[0]) : requests.end();
            if (request == requests.end())
                return Outcome::malformed(QStringLiteral("usage: arc straight|up|down"));
            // A step pushed where an undone one stood leaves the count as it was.
            const int before = m_undoStack.index();
            post(request->second);
            return result(m_undoStack.index() != before, QStringLiteral("no selected text site changed"));
        });
        add("text", [this](const QStringList& args, const QString& rest) {
            if (args.size() < 2)
                return Outcome::malformed(QStringLiteral("usage: text ID STRING"));
            if (auto refusal = requireSites({args[0]}))
                return *refusal;
            static const QRegularExpression space(QStringLiteral("\\s+"));
            const QString text = lineBreaksUnescaped(rest.section(space, 1).trimmed());
            const auto location = locateSite(args[0], *document());
            const auto& card = document()->zedocument.greetingCard;
            const Site& site = card.panels[location->panelIndex].sites[location->siteIndex];
            const auto attributes = site.keyedData && site.keyedData->length() > 0 ? site.keyedData->attributesAt(0)
                                                                                    : RichText::defaultAttributes();
            const RichText changed(text, attributes);
            // Refused before anything changes: a save could not write it.
            if (const std::optional<QString> unstorable = DesignLimits::unstorableTextReason(changed))
                return Outcome::refused(QStringLiteral("the text cannot be held: its %1").arg(*unstorable));
            // The box grows as the canvas grows it while the text is typed:
            // within the page, the text wrapping at its edge.
            std::optional<QSizeF> box;
            std::optional<QPointF> shift;
            if (const auto page = PageGeometry::of(card.panels[location->panelIndex], card.layoutInch, 72.0)) {
                const TextBoxGrowth::Grown grown = TextBoxGrowth::grown(
                    SiteGeometry::initial(site, *page, SiteGeometry::isLegacyLayout(card)), changed);
                box = QSizeF(grown.size.width() / page->scaleX, grown.size.height() / page->scaleY);
                shift = QPointF(grown.shift.x() / page->scaleX, grown.shift.y() / page->scaleY);
            }
            return result(m_handler.changeText(location->panelIndex, location->siteIndex, changed, stack(), box, shift)
                              .has_value(),
                          QStringLiteral("not a text site, or the text does not fit"));
        });
        add("shape-style", [this](const QStringList& args, const QString&) {
            const QString usage = QStringLiteral("usage: shape-style ID #RRGGBBAA #RRGGBBAA THICKNESS");
            if (args.size() != 4)
                return Outcome::malformed(usage);
            const auto fill = colour(args[1]);
            const auto outline = colour(args[2]);
            const auto thickness = number(args[3]);
            if (!fill || !outline || !thickness)
                return Outcome::malformed(usage);
            if (auto refusal = requireSites({args[0]}))
                return *refusal;
            const auto location = locateSite(args[0], *document());
            return result(m_handler.changeShapeStyle(location->panelIndex, location->siteIndex, *fill, *outline,
                                                     *thickness, stack()),
                          QStringLiteral("not a shape site, or the values are not usable"));
        });
        add("insert-image", [this](const QStringList&, const QString& rest) {
            // PATH is the rest of the line, spaces and all.
            if (rest.isEmpty())
                return Outcome::malformed(QStringLiteral("usage: insert-image PATH"));
            if (!document())
                return Outcome::refused(QStringLiteral("no document is open"));
            QString error;
            QString note;
            const auto picture = InsertedPicture::read(rest, &error, &note);
            if (!picture)
                return Outcome::refused(QStringLiteral("%1 is not a readable image: %2").arg(rest, error));
            if (!m_handler.insertImage(*picture, QFileInfo(rest).absoluteFilePath(), m_panel, stack()))
                return Outcome::refused(QStringLiteral("the panel has no size, or the image no usable size"));
            // Which page of a PDF of several was taken.
            return note.isEmpty() ? Outcome::done() : Outcome::noted(note);
        });
        add("frame-image", [this](const QStringList& words, const QString& rest) {
            // PATH is the rest of the line, spaces and all.
            const QStringList args = fileArguments(words, rest);
            if (args.size() != 2)
                return Outcome::malformed(QStringLiteral("usage: frame-image ID PATH"));
            if (auto refusal = requireSites({args[0]}))
                return *refusal;
            QString error;
            // A PDF's first page or a drawing, as insert-image takes them.
            const auto picture = InsertedPicture::read(args[1], &error);
            if (!picture)
                return Outcome::refused(QStringLiteral("%1 is not a readable image: %2").arg(args[1], error));
            FramePhoto::Attributes attributes;
            attributes.placedImage = picture->image;
            attributes.imageURL = QUrl::fromLocalFile(QFileInfo(args[1]).absoluteFilePath());
            return result(m_handler.replaceFrameImage(args[0], attributes, stack()),
                          QStringLiteral("not a frame site"));
        });
        add("frame-transform", [this](const QStringList& args, const QString&) {
            const auto values = args.size() == 5 ? numbers(args, 1) : std::nullopt;
            if (!values)
                return Outcome::malformed(QStringLiteral("usage: frame-transform ID DX DY SCALE RADIANS"));
            if (auto refusal = requireSites({args[0]}))
                return *refusal;
            // The canvas is the panel at the document's dpi.
            const auto& card = document()->zedocument.greetingCard;
            if (!(card.layoutInch > 0) || !(card.dpi > 0))
                return Outcome::refused(QStringLiteral("the document has no usable layoutInch and dpi"));
            const auto& panel = card.panels[locateSite(args[0], *document())->panelIndex];
            FramePhoto::Attributes attributes;
            attributes.offset = QSizeF((*values)[0], (*values)[1]);
            attributes.scale = (*values)[2];
            attributes.rotation = (*values)[3];
            return result(m_handler.transformFrameImage(args[0], attributes, stack(),
                                                        panel.layoutWidth / card.layoutInch * card.dpi,
                                                        panel.layoutHeight / card.layoutInch * card.dpi),
                          QStringLiteral("not a frame with a picture, or the values are not usable"));
        });
        auto plain = [this](const char* name, std::function<Outcome()> run) {
            add(name, [name, run](const QStringList& args, const QString&) {
                if (!args.isEmpty())
                    return Outcome::malformed(QStringLiteral("usage: %1").arg(QString::fromLatin1(name)));
                return run();
            });
        };
        plain("delete", [this] {
            return result(m_handler.deleteSelectedSites(stack()), QStringLiteral("no selected site in the document"));
        });
        plain("copy", [this] {
            return result(m_handler.copySelectedSites(), QStringLiteral("no selected site in the document"));
        });
        plain("cut", [this] {
            return result(m_handler.cutSelectedSites(stack()), QStringLiteral("no selected site in the document"));
        });
        plain("paste", [this] {
            return result(m_handler.pasteSites(m_panel, stack()),
                          QStringLiteral("the clipboard holds no site that can be pasted"));
        });
        add("clipboard-set", [](const QStringList& words, const QString& rest) {
            // FILE is the rest of the line, spaces and all.
            const QStringList args = fileArguments(words, rest);
            if (args.size() != 2)
                return Outcome::malformed(QStringLiteral("usage: clipboard-set TYPE FILE"));
            QFile file(args[1]);
            if (!file.open(QIODevice::ReadOnly))
                return Outcome::refused(QStringLiteral("cannot read %1: %2").arg(args[1], file.errorString()));
            QClipboard* board = clipboard();
            if (!board)
                return Outcome::refused(QStringLiteral("no clipboard"));
            auto* data = new QMimeData;
            data->setData(args[0], file.readAll());
            board->setMimeData(data);
            return Outcome::done();
        });
        add("clipboard-get", [](const QStringList& words, const QString& rest) {
            // FILE is the rest of the line, spaces and all.
            const QStringList args = fileArguments(words, rest);
            if (args.size() != 2)
                return Outcome::malformed(QStringLiteral("usage: clipboard-get TYPE FILE"));
            QClipboard* board = clipboard();
            const QMimeData* data = board ? board->mimeData() : nullptr;
            if (!data || !data->hasFormat(args[0]))
                return Outcome::refused(QStringLiteral("the clipboard holds nothing under %1").arg(args[0]));
            const QByteArray bytes = data->data(args[0]);
            QSaveFile file(args[1]);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                return Outcome::refused(QStringLiteral("cannot write %1: %2").arg(args[1], file.errorString()));
            return Outcome::done();
        });
    }

    // --- The frame toolbar -----------------------------------------------------

    void addFrameButtons()
    {
        add("frame-button", [this](const QStringList& args, const QString&) {
            const auto action = args.size() == 2 ? FrameToolbarButton::fromToolName(args[1]) : std::nullopt;
            if (!action)
                return Outcome::malformed(QStringLiteral(
                    "usage: frame-button ID zoom-in|zoom-out|rotate-left-1|rotate-left-10|rotate-right-1|"
                    "rotate-right-10|nudge-up|nudge-down|nudge-left|nudge-right"));
            if (auto refusal = requireSites({args[0]}))
                return *refusal;
            NotificationCenter& center = m_handler.context().notificationCenter();
            // What the button posts, as the page hears it.
            QList<Notification> posted;
            QObject listener;
            for (const QLatin1String name : {NotificationNames::requestFrameZoom, NotificationNames::requestFrameRotation,
                                             NotificationNames::requestFrameNudge})
                center.addObserver(name, &listener, [&posted](const Notification& n) { posted.append(n); });
            FrameToolbarButton::of(*action).press(center, &m_handler, args[0]);
            center.removeObserver(&listener);
            // The page writes the change on its next turn.
            QEventLoop loop;
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
            loop.exec();
            for (const Notification& n : posted) {
                QList<QPair<const char*, QByteArray>> fields{{"posted", jsonString(n.name)},
                                                             {"siteID", jsonString(n.userInfo.value("siteID").toString())}};
                for (const char* key : {"factor", "degrees", "dx", "dy"}) {
                    if (n.userInfo.contains(QString::fromLatin1(key)))
                        fields.append({key, jsonNumber(n.userInfo.value(QString::fromLatin1(key)).toDouble())});
                }
                printLine(jsonObject(fields));
            }
            return Outcome::done();
        });
    }

    // --- The editor window's page read-out ------------------------------------

    void addPageStatus()
    {
        add("page-status", [this](const QStringList& args, const QString&) {
            if (!args.isEmpty())
                return Outcome::malformed(QStringLiteral("usage: page-status"));
            const QMRFFile* doc = document();
            const QSizeF canvas = EditorPages::physicalCanvasSize(doc, m_panel);
            const QString measurements =
                application().settings().stringValue(QStringLiteral("measurements"), QStringLiteral("Inches"));
            printLine(jsonObject({
                {"panel", QByteArray::number(m_panel)},
                {"title", jsonString(EditorPages::pageTitle(m_panel, EditorPages::isFoldedCard(doc)))},
                {"canvas", jsonArray(QList<double>{canvas.width(), canvas.height()},
                                     [](double v) { return jsonNumber(v); })},
                {"status", jsonString(EditorPages::pageStatsText(doc, canvas, m_panel, measurements))},
            }));
            return Outcome::done();
        });
    }

    // --- The bottom bar's read-out of the selection -----------------------------

    void addSiteStats()
    {
        add("stats", [this](const QStringList& args, const QString&) {
            if (!args.isEmpty())
                return Outcome::malformed(QStringLiteral("usage: stats"));
            const QMRFFile* doc = document();
            const QString measurements =
                application().settings().stringValue(QStringLiteral("measurements"), QStringLiteral("Inches"));
            const std::optional<SiteStatsModel> stats =
                SiteStats::computeStats(doc, m_wrapper->selectionManager().selectedSiteIDs(), measurements,
                                        EditorPages::physicalCanvasSize(doc, m_panel),
                                        m_wrapper->selectionManager().isSelectionAGroup());
            if (!stats) {
                printLine(QByteArrayLiteral("{}"));
                return Outcome::done();
            }
            printLine(jsonObject({{"name", jsonString(stats->name)},
                                  {"texts", jsonArray(stats->valueTexts(), jsonString)}}));
            return Outcome::done();
        });
    }

    // --- The editor window's own commands, through the document object -------

    void addWindowCommands()
    {
        add("insert-text", [this](const QStringList& args, const QString&) {
            if (!args.isEmpty())
                return Outcome::malformed(QStringLiteral("usage: insert-text"));
            const QString family =
                application().settings().stringValue(QStringLiteral("defaultFont"), QStringLiteral("Helvetica"));
            const std::optional<QString> id = m_document.insertNewText(m_panel, family);
            if (!id)
                return Outcome::refused(
                    QStringLiteral("no font draws the family %1, or no document is open").arg(family));
            printLine(jsonObject({{"inserted", jsonString(*id)}}));
            return Outcome::done();
        });
        add("page-size", [this](const QStringList& args, const QString&) { return pageSize(args); });
        add("revert", [this](const QStringList& args, const QString&) {
            if (!args.isEmpty())
                return Outcome::malformed(QStringLiteral("usage: revert"));
            return result(m_document.revertToSaved(),
                          QStringLiteral("the document has no file, or it cannot be read"));
        });
    }

    // --- The selection handles, through the canvas's own gesture code ---------

    struct HandleDrag {
        HandleType handle = HandleType::center;
        QPointF pixels;
        double zoom = 1.0;
    };

    // HANDLE DX DY [--zoom Z]; none when malformed.
    static std::optional<HandleDrag> handleDrag(const QStringList& args)
    {
        if (args.size() != 3 && !(args.size() == 5 && args[3] == QLatin1String("--zoom")))
            return std::nullopt;
        const auto handle = SiteHandles::handleNamed(args[0]);
        const auto values = numbers(args.mid(1, 2), 0);
        const auto zoom = args.size() == 5 ? number(args[4]) : std::optional<double>(1.0);
        if (!handle || !values || !zoom || !(*zoom > 0) || !std::isfinite(*zoom))
            return std::nullopt;
        return HandleDrag{*handle, QPointF((*values)[0], (*values)[1]), *zoom};
    }

    // Press, move, release; true when the document was changed.
    bool runHandleDrag(const SiteHandles::RenderInfo& frame, const HandleDrag& drag)
    {
        HandleGestures gestures(m_wrapper, [this] { return stack(); });
        const QPointF from = SiteHandles::pagePosition(frame.transform, drag.handle);
        const QPointF to = from + drag.pixels / drag.zoom;
        gestures.press(frame, drag.handle, from);
        gestures.move(to);
        return gestures.release(to);
    }

    void addHandleCommands()
    {
        add("handle", [this](const QStringList& args, const QString&) {
            const auto drag = args.isEmpty() ? std::nullopt : handleDrag(args.mid(1));
            if (!drag)
                return Outcome::malformed(QStringLiteral("usage: handle ID HANDLE DX DY [--zoom Z]"));
            if (auto refusal = requireSites({args[0]}))
                return *refusal;
            // The frame the site gets when it is selected on its page at zoom 1.
            const auto transform = SiteHandles::documentTransform(*document(), args[0]);
            const auto frames = transform ? SiteHandles::prepareRenderInfo(document(), {args[0]}, false, {*transform})
                                          : QList<SiteHandles::RenderInfo>();
            if (frames.isEmpty())
                return Outcome::refused(QStringLiteral("the site's page cannot be drawn"));
            return result(runHandleDrag(frames.first(), *drag), QStringLiteral("the drag changed nothing"));
        });
        add("group-handle", [this](const QStringList& args, const QString&) {
            const auto drag = handleDrag(args);
            if (!drag)
                return Outcome::malformed(QStringLiteral("usage: group-handle HANDLE DX DY [--zoom Z]"));
            const SiteSelectionManager& selection = m_wrapper->selectionManager();
            if (!document() || !selection.isSelectionAGroup())
                return Outcome::refused(QStringLiteral("the selection is not a group"));
            QStringList ids(selection.selectedSiteIDs().begin(), selection.selectedSiteIDs().end());
            ids.sort();
            QList<SiteTransformData> transforms;
            for (const QString& id : ids) {
                if (const auto transform = SiteHandles::documentTransform(*document(), id))
                    transforms << *transform;
            }
            const auto frames = SiteHandles::prepareRenderInfo(document(), ids, true, transforms);
            if (frames.isEmpty())
                return Outcome::refused(QStringLiteral("no member of the group can be drawn"));
            return result(runHandleDrag(frames.first(), *drag), QStringLiteral("the drag changed nothing"));
        });
    }

    // The sheet's OK, through the same code: the size in the unit of the
    // "measurements" setting, read as the sheet's fields read it.
    Outcome pageSize(const QStringList& args)
    {
        const QString usage = QStringLiteral("usage: page-size W H [--keep-objects]");
        if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != QLatin1String("--keep-objects")))
            return Outcome::malformed(usage);
        const auto width = DocumentSetup::parseSize(args[0]);
        const auto height = DocumentSetup::parseSize(args[1]);
        if (!width || !height)
            return Outcome::refused(QStringLiteral("a page size is a number above 0"));
        if (!document() || document()->zedocument.greetingCard.panels.isEmpty())
            return Outcome::refused(QStringLiteral("the document has no pages"));
        if (!(document()->zedocument.greetingCard.layoutInch > 0))
            return Outcome::refused(QStringLiteral("the document's layoutInch is not above 0"));
        const QString measurements = application().settings().stringValue(DocumentSetup::measurementsKey,
                                                                           QString(DocumentSetup::inches));
        // The sheet's rule: what it would refuse, the tool refuses in its words.
        for (const auto& [value, isWidth] : {std::pair{*width, true}, std::pair{*height, false}}) {
            if (const std::optional<QString> refusal = DocumentSetup::sizeRefusal(
                    value, isWidth, measurements, document()->zedocument.greetingCard.layoutInch))
                return Outcome::refused(*refusal);
        }
        return result(m_document.applyPageSize(*width, *height, args.size() == 2, measurements),
                      QStringLiteral("the size could not be applied"));
    }

    EditorDocument& m_document;
    QMRFFileHandler& m_handler;
    std::shared_ptr<EditorWrapper> m_wrapper;
    QUndoStack& m_undoStack;
    int m_panel = 0;
    SiteRequests m_siteRequests;
    std::map<QString, Run> m_commands;
    // Set by the answer to an insert request: empty when it inserted.
    std::optional<QString> m_insertRefusal;
};

int edit(const QStringList& args)
{
    if (args.isEmpty())
        return usageError(QStringLiteral("edit"), QStringLiteral("missing DOC, the document to open"));
    if (args.size() > 2)
        return usageError(QStringLiteral("edit"), QStringLiteral("unexpected argument \"%1\"").arg(args[2]));
    int scriptFile = STDIN_FILENO;
    if (args.size() == 2) {
        scriptFile = ::open(QFile::encodeName(args[1]).constData(), O_RDONLY | O_CLOEXEC);
        if (scriptFile < 0)
            return fail(QStringLiteral("cannot read the script %1").arg(args[1]));
    }
    const auto closeScript = qScopeGuard([scriptFile] {
        if (scriptFile != STDIN_FILENO)
            ::close(scriptFile);
    });

    // Never shown: it stands for the editor window, the key window of the run.
    QWindow window;
    setKeyWindow(&window);
    int status = 0;
    {
        QString error;
        const std::unique_ptr<EditorDocument> document = openDocument(args[0], &error, &window);
        if (!document)
            return fail(error);
        EditScript script(*document);
        script.settle();
        ScriptLines lines(scriptFile);
        status = script.run(lines);
        script.settle();
        closeDocument(*document);
    }
    return status;
}

} // namespace

static CommandRegistration editCommand(
    {QStringLiteral("edit"), QStringLiteral("DOC [SCRIPT]"),
     QStringLiteral("open DOC as an editor would and run editing commands, one a line, from SCRIPT or standard input"),
     edit});
