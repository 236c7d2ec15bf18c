// qmrf-tool edit DOC [SCRIPT]
//
// Opens DOC through the document controller as an editor window would (its
// own undo stack, the key document) and runs a script of commands, one a line,
// from SCRIPT or standard input. Each command that answers prints one JSON
// line. Blank lines and lines starting with "#" are skipped.
//
//   state                        the editing state of the document
//   panel N                      make panel N (from 0) the current one
//   undo, redo                   the undo stack
//   save, save-as PATH           write the document model
//   guide add|remove h|v POS     add a ruler guide, or remove the first at exactly POS
//
// Exit status: 0 when the script ran to its end; 1 when DOC does not open
// (one line on standard error says why); 2 at an unknown command or a
// malformed line ("line N: …" on standard error), where the run stops.
// A command the controller refuses prints {"refused": …, "reason": …} and the
// run goes on.
#include "Command.h"

#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/GuideManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteLookup.h"
#include "editing/SitePositionManager.h"
#include "editing/SiteSelectionManager.h"
#include "platform/NotificationCenter.h"

#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUndoStack>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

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

void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// --- The script runner ------------------------------------------------------

// What a command did: nothing to add, a refusal, or a malformed line.
struct Outcome {
    enum class Kind { done, refused, malformed } kind = Kind::done;
    QString text; // the reason of a refusal, or what is wrong with the line

    static Outcome done() { return {}; }
    static Outcome refused(QString reason) { return {Kind::refused, std::move(reason)}; }
    static Outcome malformed(QString what) { return {Kind::malformed, std::move(what)}; }
};

class EditScript {
public:
    EditScript(QMRFFileHandler& handler, std::shared_ptr<EditorWrapper> wrapper)
        : m_handler(handler), m_wrapper(std::move(wrapper))
    {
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
            if (!m_handler.currentFilePath())
                return Outcome::refused(QStringLiteral("the document has no file"));
            return write(*m_handler.currentFilePath());
        });
        add("save-as", [this](const QStringList&, const QString& rest) {
            if (rest.isEmpty())
                return Outcome::malformed(QStringLiteral("usage: save-as PATH"));
            // As the editor window does: the new path first, then the save.
            m_handler.setCurrentFilePath(rest);
            return write(rest);
        });
        add("guide", [this](const QStringList& args, const QString&) { return guide(args); });
    }

    // Runs the lines of `input` until its end (0) or a malformed line (2).
    int run(std::istream& input)
    {
        std::string raw;
        int number = 0;
        while (std::getline(input, raw)) {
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
            const Outcome outcome = command->second(args, rest);
            settle();
            if (outcome.kind == Outcome::Kind::malformed)
                return stop(number, outcome.text);
            if (outcome.kind == Outcome::Kind::refused)
                printLine(jsonObject({{"refused", jsonString(word)}, {"reason", jsonString(outcome.text)}}));
        }
        return 0;
    }

    // Lets the work the controller queued (announcements, thumbnails) finish.
    void settle()
    {
        while (m_handler.hasDeferredWork()) {
            QEventLoop loop;
            QObject::connect(&m_handler, &QMRFFileHandler::deferredWorkFinished, &loop, &QEventLoop::quit);
            if (m_handler.hasDeferredWork())
                loop.exec();
        }
    }

private:
    using Run = std::function<Outcome(const QStringList& args, const QString& rest)>;

    void add(const char* name, Run run) { m_commands[QString::fromLatin1(name)] = std::move(run); }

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

    // The plain write of the document model; on success the document is no
    // longer edited.
    Outcome write(const QString& path)
    {
        if (!document())
            return Outcome::refused(QStringLiteral("no document is open"));
        // Streamed into the save file: the old file stays until the whole new one is written.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return Outcome::refused(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        if (const auto written = document()->serialize(file); !written) {
            file.cancelWriting();
            return Outcome::refused(written.error().description);
        }
        if (!file.commit())
            return Outcome::refused(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        m_handler.setDocumentEdited(false);
        return Outcome::done();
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

    // The sites of the current panel in stacking order, bottom first: those
    // in the shared order by their place there, then the rest in panel order.
    QList<const Site*> stackedSites() const
    {
        QList<const Site*> result;
        if (!document() || m_panel >= panelCount())
            return result;
        const auto& sites = document()->zedocument.greetingCard.panels[m_panel].sites;
        QList<bool> placed(sites.size(), false);
        for (const QString& id : m_wrapper->selectionManager().orderedSiteIDs()) {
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
            sites << jsonObject({{"id", site.siteUUID ? jsonString(*site.siteUUID) : QByteArray("null")},
                                 {"type", QByteArray::number(site.type)},
                                 {"pivot", '[' + jsonNumber(pivot.x) + ", " + jsonNumber(pivot.y) + ']'},
                                 {"length", jsonNumber(site.placement.length)},
                                 {"breadth", jsonNumber(site.placement.breadth)},
                                 {"z", QByteArray::number(z)}});
        }

        auto strings = [](const QStringList& list) { return jsonArray(list, jsonString); };
        auto numbers = [](const QList<double>& list) { return jsonArray(list, jsonNumber); };
        return jsonObject({{"edited", jsonBool(m_handler.isDocumentEdited())},
                           {"panel", QByteArray::number(m_panel)},
                           {"panels", QByteArray::number(panelCount())},
                           {"undo", strings(undo)},
                           {"redo", strings(redo)},
                           {"selection", strings(selection)},
                           {"guides", jsonObject({{"h", numbers(horizontal)}, {"v", numbers(vertical)}})},
                           {"sites", '[' + sites.join(", ") + ']'}});
    }

    QMRFFileHandler& m_handler;
    std::shared_ptr<EditorWrapper> m_wrapper;
    QUndoStack m_undoStack;
    int m_panel = 0;
    std::map<QString, Run> m_commands;
};

int edit(const QStringList& args)
{
    if (args.isEmpty())
        return usageError(QStringLiteral("edit"), QStringLiteral("missing DOC, the document to open"));
    if (args.size() > 2)
        return usageError(QStringLiteral("edit"), QStringLiteral("unexpected argument \"%1\"").arg(args[2]));
    std::ifstream scriptFile;
    if (args.size() == 2) {
        scriptFile.open(QFile::encodeName(args[1]).toStdString());
        if (!scriptFile)
            return fail(QStringLiteral("cannot read the script %1").arg(args[1]));
    }

    EditingServices services(NotificationCenter::defaultCenter());
    int status = 0;
    {
        QMRFFileHandler handler(services);
        auto wrapper = handler.openFile(args[0]);
        if (!wrapper)
            return fail(handler.lastOpenError() ? handler.lastOpenError()->message()
                                                : QStringLiteral("%1 does not open").arg(args[0]));
        EditScript script(handler, wrapper);
        script.settle();
        status = script.run(args.size() == 2 ? static_cast<std::istream&>(scriptFile) : std::cin);
        handler.closeFile();
        script.settle();
    }
    return status;
}

} // namespace

static CommandRegistration editCommand(
    {QStringLiteral("edit"), QStringLiteral("DOC [SCRIPT]"),
     QStringLiteral("open DOC as an editor would and run editing commands, one a line, from SCRIPT or standard input"),
     edit});
