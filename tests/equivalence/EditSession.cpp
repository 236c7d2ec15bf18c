/*
 * Makes editing sessions as lines of text from a seed, plays them against open documents and
 * reports what goes wrong. A session drives one edited design, a second open copy that only a
 * paste into it may change, and a source design that objects are copied from, under one set of
 * application services. A step is applied, undone and redone, then checked by saving, reading back
 * and drawing the page; what a step expects is left in members that the checks read afterwards.
 * When the steps are done, a separate tool renders the saved file and the result is compared with
 * a canvas. A failing session can be cut down to fewer steps that fail the same check, and written
 * out or read back as text.
 */
#include "EditSession.h"
#include "EquivalenceSupport.h"
#include "QmrfToolRun.h"

#include "app/AppServices.h"
#include "canvas/CanvasScene.h"
#include "canvas/DocumentPageSource.h"
#include "canvas/HandleGestures.h"
#include "canvas/SiteHandles.h"
#include "canvas/PageGeometry.h"
#include "canvas/SiteGeometry.h"
#include "canvas/SiteItem.h"
#include "canvas/TextBoxGrowth.h"
#include "canvas/TextEditing.h"
#include "canvas/TextEditorItem.h"
#include "document/DesignLimits.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorDocument.h"
#include "export/JpegExport.h"
#include "KeptPrintJobs.h"
#include "printing/PrintManager.h"
#include "printing/PrintPage.h"
#include "library/BackupService.h"
#include "platform/NotificationCenter.h"
#include "platform/RichText.h"
#include "platform/SettingsStore.h"
#include "text/TextLineWrapping.h"
#include "text/TextSitePainter.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QImageReader>
#include <QSet>
#include <QUndoStack>
#include <QPainter>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace equivalence {

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;
using Placement = decltype(Site::placement);

// The condition is tested before the clock, so one that holds already returns at once without
// running events. Otherwise the event loop is turned in slices of up to 5 ms, which lets timers,
// queued calls and results from workers arrive on this thread. After 20 seconds it returns false
// and leaves it to the caller to say what was missing.
template <typename Condition>
bool waitUntil(Condition condition)
{
    const QDeadlineTimer deadline(20000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The number a text object has as its type in the document. The other kinds are written where they
// are used: 512 for a graphic, 1024 for a shape and 2560 for a frame.
constexpr qint64 textType = 8;
// How far a paste lands from what was copied, on each axis, in layout units.
constexpr double pasteOffset = 100.0;

// The designs sessions are run on, and the one their pictures are brought from.
const QStringList sessionDesigns = {
    QStringLiteral("Layouts/Greeting Cards/Birthday/Balloons.qmrf"),
};

const QStringList families = {QStringLiteral("Helvetica"), QStringLiteral("Liberation Serif"),
                              QStringLiteral("Times-Roman"), QStringLiteral("DejaVu Sans")};
// "Third line" holds a space, so a text has to stand last on its step line: the reader joins the
// words from there on with spaces again.
const QStringList words = {QStringLiteral("Hello"), QStringLiteral("there"), QStringLiteral("Supercalifragilistic"),
                           QStringLiteral("party"), QStringLiteral("and"), QStringLiteral("now"),
                           QStringLiteral("Third line")};
// The names a "bring" step uses. The reader takes a word other than the first three as a frame, so
// a kind added here needs a case there too.
const QStringList kinds = {QStringLiteral("text"), QStringLiteral("graphic"), QStringLiteral("shape"),
                           QStringLiteral("frame")};

} // namespace

QStringList generateSession(std::uint64_t seed, int steps)
{
    // The numbers std::mt19937_64 gives for a seed are fixed by the C++ standard. The helpers
    // below take remainders instead of using the standard distributions, whose results may differ
    // from one library to another.
    std::mt19937_64 random(seed);
    // Gives a number from 0 to n - 1. An n of 0 or less counts as 1, which gives 0 and avoids a
    // division by zero.
    auto pick = [&](int n) { return int(random() % std::uint64_t(std::max(1, n))); };
    // The range is cut into 10000 equal parts and both ends can come up. Between -800 and 800, a
    // draw of 0 gives -800, 5000 gives 0 and 10000 gives 800.
    auto number = [&](double low, double high) {
        return low + (high - low) * double(random() % 10001) / 10000.0;
    };
    auto fmt = [](double v) { return QString::number(v, 'f', 2); };
    // A place from 0 to 39, drawn without knowing how many objects the page will hold. The session
    // takes it modulo the number there, so 37 on a page of ten objects means place 7, and a step
    // still names an object after earlier steps are removed.
    auto site = [&] { return QString::number(pick(40)); };
    // Four words: size, bold as 1 or 0, italic as 1 or 0, and the font family. Spaces in the
    // family become underscores because a step is split at spaces; "Liberation Serif" is written
    // Liberation_Serif and turned back when it is read.
    auto textStyle = [&] {
        const double sizes[] = {8, 11.5, 12, 18.25, 24, 36, 72};
        return QStringLiteral("%1 %2 %3 %4")
            .arg(sizes[pick(7)])
            .arg(pick(3) == 0)
            .arg(pick(4) == 0)
            .arg(QString(families[pick(families.size())]).replace(u' ', u'_'));
    };
    // Lines are joined with a bar, since a step has to stay on one line itself. The step that
    // inserts the text turns the bars into line breaks.
    auto text = [&] {
        QStringList lines;
        // Now and then a text of thirty lines.
        for (int i = 0, n = pick(12) == 0 ? 30 : 1 + pick(3); i < n; ++i)
            lines << words[pick(words.size())];
        return lines.join(u'|');
    };
    auto colour = [&] { return QStringLiteral("%1 %2 %3").arg(pick(256)).arg(pick(256)).arg(pick(256)); };
    QStringList session;
    for (int i = 0; i < steps; ++i) {
        // The draws run from 0 to 40. Inserting a text has two of them and so comes up twice as
        // often as the other cases, because many later steps need a text to work on.
        switch (pick(41)) {
        case 0:
        case 1: session << QStringLiteral("insert-text %1 %2").arg(textStyle(), text()); break;
        case 2: session << QStringLiteral("bring %1").arg(kinds[pick(kinds.size())]); break;
        case 3: session << QStringLiteral("format %1 %2").arg(site(), textStyle()); break;
        case 4: session << QStringLiteral("type %1 %2").arg(site(), words[pick(words.size())]); break;
        case 5: session << QStringLiteral("arc %1 %2").arg(site(), QStringList{"up", "down", "straight"}[pick(3)]); break;
        case 6: session << QStringLiteral("move %1 %2 %3").arg(site(), fmt(number(-800, 800)), fmt(number(-800, 800))); break;
        case 7: session << QStringLiteral("resize %1 %2 %3").arg(site(), fmt(number(0.3, 2.5)), fmt(number(0.3, 2.5))); break;
        case 8: session << QStringLiteral("rotate %1 %2").arg(site(), fmt(number(-3.14, 3.14))); break;
        case 9: session << QStringLiteral("group %1 %2").arg(site(), site()); break;
        case 10: session << QStringLiteral("ungroup %1").arg(site()); break;
        case 11: session << QStringLiteral("%1 %2").arg(QStringList{"front", "back", "forward", "backward"}[pick(4)], site()); break;
        case 12: session << QStringLiteral("copy %1 %2").arg(site(), site()); break;
        case 13: session << QStringLiteral("cut %1").arg(site()); break;
        case 14: session << QStringLiteral("paste"); break;
        case 15: session << QStringLiteral("paste-other"); break;
        case 16: session << QStringLiteral("delete %1").arg(site()); break;
        case 17:
            session << QStringLiteral("page-size %1 %2 %3")
                           .arg(fmt(number(3, 9)), fmt(number(3, 9)), pick(2) ? "resize" : "keep");
            break;
        case 18: session << QStringLiteral("undo"); break;
        case 19: session << QStringLiteral("redo"); break;
        case 20: session << QStringLiteral("page %1").arg(pick(12)); break;
        case 21: session << QStringLiteral("shape-style %1 %2 %3 %4").arg(site(), colour(), colour(), fmt(number(0, 12))); break;
        // The start is 0 to 7 and the length 1 to 8, whatever the text's length. The step clamps
        // both to the text it finds.
        case 22: session << QStringLiteral("text-colour %1 %2 %3 %4").arg(site()).arg(pick(8)).arg(1 + pick(8)).arg(colour()); break;
        case 23:
            session << QStringLiteral("photo %1 %2 %3 %4 %5")
                           .arg(site(), fmt(number(-60, 60)), fmt(number(-60, 60)), fmt(number(0.5, 3)), fmt(number(-3.14, 3.14)));
            break;
        case 24: session << QStringLiteral("replace-photo %1 %2").arg(site()).arg(pick(10) == 0 ? "8000x6000" : "640x480"); break;
        case 25: session << QStringLiteral("group-of %1").arg(site()); break;
        case 26: session << QStringLiteral("move-several %1 %2 %3 %4").arg(site(), site(), fmt(number(-400, 400)), fmt(number(-400, 400))); break;
        case 27: session << QStringLiteral("arc-size %1 %2 %3").arg(site(), pick(2) ? "6" : "96", pick(2) ? "up" : "down"); break;
        case 28:
            session << QStringLiteral("style-part %1 %2 %3 %4")
                           .arg(site())
                           .arg(pick(12))
                           .arg(1 + pick(8))
                           .arg(QStringList{"bold", "italic", "underline"}[pick(3)]);
            break;
        case 29: session << QStringLiteral("align %1 %2").arg(site(), QStringList{"left", "right", "center", "justified"}[pick(4)]); break;
        // The word is cut to eight characters and loses its space, because the step is accepted
        // with exactly three words. "Third line" becomes "Third li" and then "Thirdli".
        case 30: session << QStringLiteral("type-undo-midway %1 %2").arg(site(), words[pick(words.size())].left(8).remove(u' ')); break;
        case 31:
            // The object count is 1 to 40 and both distances are -10, 0 or 10. Two zeros can come
            // up; the objects must then stay where they are.
            session << QStringLiteral("nudge %1 %2 %3").arg(1 + pick(40)).arg(10 * (pick(3) - 1)).arg(10 * (pick(3) - 1));
            break;
        case 32: session << QStringLiteral("worker-moves %1").arg(pick(2) ? "on" : "off"); break;
        case 33: session << QStringLiteral("paste-sized %1 %2").arg(fmt(number(1.5, 30)), fmt(number(1.5, 30))); break;
        case 34:
            // A poster up to 48 in on a side.
            session << QStringLiteral("page-size %1 %2 %3").arg(fmt(number(12, 48)), fmt(number(12, 48)), pick(2) ? "resize" : "keep");
            break;
        case 35: session << QStringLiteral("impossible %1 %2").arg(site(), QStringList{"nan", "huge", "negative", "zero", "page"}[pick(5)]); break;
        case 36:
            session << QStringLiteral("print %1 %2 %3")
                           .arg(QStringList{"letter", "a4"}[pick(2)], QStringList{"portrait", "landscape"}[pick(2)],
                                QStringList{"plain", "single-fold", "quarter-fold"}[pick(3)]);
            break;
        case 37:
            // The month is padded to two digits because the reader parses it as yyyy-MM-dd once a
            // day is added. March 2027 is written 2027-03.
            session << QStringLiteral("calendar %1-%2 %3")
                           .arg(2026 + pick(3))
                           .arg(1 + pick(12), 2, 10, QLatin1Char('0'))
                           .arg(QStringList{"en_US", "de_DE", "fr_FR", "ar_EG", "ja_JP"}[pick(5)]);
            break;
        case 39: session << QStringLiteral("export-jpeg"); break;
        case 38:
            session << QStringLiteral("group-handle %1 %2 %3 %4 %5")
                           .arg(site(), site(),
                                QStringList{"bottomRight", "topLeft", "middleRight", "bottomMiddle", "rotation"}[pick(5)],
                                fmt(number(-120, 120)), fmt(number(-120, 120)));
            break;
        // Reached by a draw of 40. The width shrinks to between 2 and 10 percent while the height
        // stays, which gives far narrower boxes than the ordinary resize with its factors from 0.3
        // to 2.5.
        default: session << QStringLiteral("resize %1 %2 %3").arg(site(), fmt(number(0.02, 0.1)), "1.00"); break;
        }
    }
    return session;
}

QString sessionDesign(std::uint64_t seed)
{
    // The list of designs is built on the first call and kept, so the samples are listed once for
    // the whole run. The design is then the seed modulo their number; with no layout among them
    // the fixed design is used, which also keeps the remainder from dividing by zero.
    static const QStringList designs = [] {
        QStringList all = sampleDesigns();
        all.removeIf([](const QString& design) { return !design.startsWith(QLatin1String("Layouts/")); });
        return all;
    }();
    return designs.isEmpty() ? sessionDesigns.first() : designs[seed % std::uint64_t(designs.size())];
}

QString SessionFailure::line() const
{
    // Steps are counted from 0 inside the session and from 1 in the message, so a setup failure,
    // which has step -1, reads as step 0. The check and the detail are filled in by one call, so a
    // percent sign inside the first is not taken for a place to fill.
    return QStringLiteral("after step %1, %2: %3").arg(step + 1).arg(check, detail);
}

namespace {

// Keeps two sorts of state. What one step expects, such as m_typed, m_movedTo and m_expect, is
// cleared at the start of the next step; what was copied, the page shown, the calendar's month and
// the history of the document live on from step to step. A new step that wants its result checked
// should fill one of the expectations in apply and leave the comparison to check.
class Session {
public:
    // The services are handed pointers to the settings and to the notification center, so both are
    // members that outlive them. The key window is given as a function that reads m_key, which
    // lets makeKey change the answer later. The design is opened twice as two separate documents,
    // and the edited one is made key last so the session starts in it. An open that fails leaves a
    // null pointer for ready() to report.
    Session(const QString& design, const QString& folder) : m_folder(folder), m_design(design)
    {
        m_settings = std::make_unique<SettingsStore>(folder + QStringLiteral("/settings.conf"));
        AppServices::Options options;
        options.settings = m_settings.get();
        options.center = &m_center;
        options.panelEnvironment.keyWindow = [this] { return m_key; };
        m_root = std::make_unique<AppServices>(std::move(options));
        m_edited = open(sampleRoot() + "/" + design, &m_editedWindow);
        m_other = open(sampleRoot() + "/" + design, &m_otherWindow);
        m_source = open(sampleRoot() + "/" + sessionDesigns.first(), &m_sourceWindow);
        makeKey(&m_editedWindow);
    }

    // The order matters. The scene was built on the edited document's wrapper and page source, so
    // it goes first; the documents were made by the services, so they go before m_root.
    ~Session()
    {
        m_scene.reset();
        m_edited.reset();
        m_other.reset();
        m_source.reset();
        m_sized.reset();
        m_root.reset();
    }

    // run() uses the three documents without testing them, so it may be called only when this
    // returns true.
    bool ready() const { return m_edited && m_other && m_source; }

    std::optional<SessionFailure> run(const QStringList& steps)
    {
        // Counts of the pictures the design stores before the first step. They are the allowance
        // for the check that no picture is stored twice, since a design may come with copies of
        // its own.
        m_picturesAtStart = storedPictures(*handler().qmrfFile(), false);
        {
            // The pictures are read from the file's own bytes as well, apart from the open
            // document, because the check of the saved file compares one file with another. A file
            // that cannot be read this way counts as holding none.
            QFile opened(sampleRoot() + "/" + m_design);
            if (opened.open(QIODevice::ReadOnly))
                m_picturesOpened = savedPictures(opened.readAll()).value_or(SavedPictures{});
            m_picturesSaved = m_picturesOpened;
        }
        // The same starting point for the pictures held in memory. The checks compare a later
        // state with this one and with the state just before the step.
        m_picturesHeldAtStart = documentPictures(*handler().qmrfFile());
        // Objects brought from the source design take their pictures along, and that design may
        // hold one more than once itself. The larger of the two counts is therefore allowed: 1 in
        // the edited design and 2 in the source allows 2.
        for (const auto& [stored, count] : storedPictures(*m_source->handler().qmrfFile(), false).asKeyValueRange())
            m_picturesAtStart[stored] = std::max(m_picturesAtStart.value(stored), count);
        // The canvas lives for the whole session and follows the edited document through the
        // shared notification center, so later steps test its updates and not just a first build.
        // Its zoom of 0.5 has to go with the 36 dots an inch the pages are rendered at for
        // comparison, half of 72.
        m_scene = std::make_unique<CanvasScene>(m_edited->wrapper(), m_center, m_edited->pageSource());
        m_scene->setZoom(0.5);
        // The moves the page makes (the arrow keys) go on the window's own stack.
        m_scene->setUndoStackLookup([this] { return &m_edited->undoStack(); });
        QUndoStack& stack = m_edited->undoStack();
        m_history.clear();
        // The state before any step is recorded under the stack's present index, so that an Undo
        // all the way back has something to be compared with.
        m_history[stack.index()] = dump(*handler().qmrfFile());
        for (int i = 0; i < steps.size(); ++i) {
            // fail() reads this member, so it has to be set before the step is applied or checked.
            m_step = i;
            const int indexBefore = stack.index();
            const int countBefore = stack.count();
            // A full dump of the document is taken before the step, because Undo has to give back
            // exactly this. The other document's dump and its stack are noted for the same reason:
            // they have to be the same afterwards.
            const QByteArray before = dump(*handler().qmrfFile());
            const QByteArray otherBefore = dump(*m_other->handler().qmrfFile());
            const int otherIndex = m_other->undoStack().index();
            const int otherCount = m_other->undoStack().count();
            // Taken anew for each step, so that a picture without an object that draws it can be
            // told apart as old or as taken in by this step.
            m_picturesHeld = documentPictures(*handler().qmrfFile());
            // A step that cannot be read, or that finds its own fault, ends the session here. It
            // does not go through the list of known disagreements below.
            if (const std::optional<QString> refused = apply(steps[i]))
                return SessionFailure{i, QStringLiteral("step"), *refused};
            // Undo and Redo are tried first, and they leave the document as the step left it. The
            // checks that follow then look at a document that has been through both.
            std::optional<SessionFailure> failure = undoneExactly(steps[i], indexBefore, countBefore, before);
            // The other open copy of the design is left alone by every step
            // but a paste into it.
            if (!failure && !steps[i].startsWith(QLatin1String("paste-other"))) {
                // The contents are compared first and the undo stack after them, because a step
                // could be pushed on the wrong document's stack without changing what that
                // document holds.
                if (const QByteArray now = dump(*m_other->handler().qmrfFile()); now != otherBefore)
                    failure = fail(QStringLiteral("other document untouched"),
                                   QStringLiteral("the other open document changed, %1")
                                       .arg(QString::fromStdString(firstDifference(otherBefore, now))));
                else if (m_other->undoStack().index() != otherIndex || m_other->undoStack().count() != otherCount)
                    failure = fail(QStringLiteral("other document untouched"),
                                   QStringLiteral("the other open document's undo steps changed"));
            }
            if (!failure)
                failure = check();
            if (failure) {
                // A fault being mended elsewhere: told, and the session goes on.
                const std::string pair = "session, " + failure->check.toStdString();
                // Known faults are looked up by design and by the check's name with "session, "
                // before it. Renaming a check therefore also breaks its link with a known fault,
                // and with a failure being shortened.
                if (const KnownDisagreement* known = knownFor(m_design, pair)) {
                    std::printf("known disagreement (%s): %s\n", known->fault, qPrintable(failure->line()));
                    continue;
                }
                return failure;
            }
        }
        // Reached when no step ended the session. The tool runs as a separate program, so its
        // comparison is made once here and not after every step.
        return toolRenders();
    }

private:
    std::unique_ptr<EditorDocument> open(const QString& path, QWindow* window)
    {
        // Used for the session's own documents and for files it has saved and opens again. It
        // returns null when the file does not open, and the caller decides whether that is a
        // failure. The window must outlive the document.
        std::unique_ptr<EditorDocument> document = m_root->makeDocument(window);
        if (!document->open(path))
            return nullptr;
        // A design opened again is shown in the month and locale the session showed it in.
        if (m_calendar) {
            // The month and locale are set on the page source and not in the design, so a reopened
            // calendar would otherwise be drawn differently from the canvas it is compared with.
            document->pageSource().setCalendarStartDate(m_calendar->first);
            document->pageSource().setCalendarLocale(m_calendar->second);
        }
        // The document is settled before it is handed over, so that the first dump or drawing does
        // not catch it half loaded.
        document->settle(true);
        return document;
    }

    // Both lines are needed: m_key is what the services get when they ask for the key window, and
    // updateKeyWindow tells the panel state that it has changed. Selecting, copying and pasting in
    // another document starts with this call, and the edited window is made key again afterwards.
    void makeKey(QWindow* window)
    {
        m_key = window;
        m_root->editing().panelState().updateKeyWindow(window);
    }

    QMRFFileHandler& handler() { return m_edited->handler(); }
    // The page the session edits, in `document` (the other design may have fewer).
    int page(EditorDocument& document) const
    {
        // m_page keeps the number as the step gave it, and it is reduced here for the document at
        // hand. Page 7 is page 3 in a design of four pages and page 1 in a design of two. A
        // document without pages gives 0, which is no valid place.
        const auto& panels = document.handler().qmrfFile()->zedocument.greetingCard.panels;
        return panels.isEmpty() ? 0 : m_page % int(panels.size());
    }
    const ChunkedList<Site>& sites(EditorDocument& document)
    {
        return document.handler().qmrfFile()->zedocument.greetingCard.panels[page(document)].sites;
    }
    // The site at place `n` of the edited page, if any.
    const Site* siteRecord(const QString& n)
    {
        // The pointer leads into the document itself, so an edit can change what it shows. Callers
        // copy what they need before they edit.
        const auto& all = sites(*m_edited);
        return all.isEmpty() ? nullptr : &all[n.toInt() % all.size()];
    }
    // The `n`-th site of `type` (taken modulo their number) on any page.
    const Site* siteOfKind(const QString& n, qint64 type)
    {
        // Searches the whole design, so the object found may lie on a page that is not shown.
        // Objects without an id are passed over, which is why callers may use the id of the result
        // without testing it.
        QList<const Site*> found;
        for (const auto& panel : handler().qmrfFile()->zedocument.greetingCard.panels) {
            for (const Site& site : panel.sites) {
                if (site.type == type && site.siteUUID)
                    found << &site;
            }
        }
        return found.isEmpty() ? nullptr : found[n.toInt() % found.size()];
    }
    // The place on the edited page of the `n`-th site of `type` there, or -1.
    int placeOfKind(const QString& n, qint64 type)
    {
        // Unlike siteOfKind, this looks at the edited page and does not ask for an id. The number
        // counts among the objects of that type: with texts at places 2, 5 and 6, the number 4
        // gives 4 modulo 3, the second text, at place 5.
        QList<int> found;
        for (int i = 0; i < sites(*m_edited).size(); ++i) {
            if (sites(*m_edited)[i].type == type)
                found << i;
        }
        return found.isEmpty() ? -1 : found[n.toInt() % found.size()];
    }
    int siteIndex(const QString& n)
    {
        const auto& all = sites(*m_edited);
        return all.isEmpty() ? -1 : n.toInt() % int(all.size());
    }
    SiteSelectionManager& selection() { return m_root->editing().selectionManager(); }

    // The id of the site at place `n` of the edited page, if any.
    std::optional<QString> siteAt(EditorDocument& document, const QString& n)
    {
        // Nothing comes back for an empty page, and nothing for an object that has no id, so
        // callers treat the two alike.
        const auto& all = sites(document);
        if (all.isEmpty())
            return std::nullopt;
        return all[n.toInt() % all.size()].siteUUID;
    }

    void select(const QStringList& places)
    {
        // The ids go into a set, so two numbers that fall on one object select it once. On a page
        // of ten objects the places 3 and 13 select a single object, and a group step then has
        // nothing to join. On an empty page the old selection is cleared.
        QSet<QString> ids;
        for (const QString& place : places) {
            if (const auto id = siteAt(*m_edited, place))
                ids.insert(*id);
        }
        selection().setSelectedSiteIDs(ids);
    }

    void settle()
    {
        // The document finishes its own pending work first; turning the event loop then delivers
        // what that work queued, such as updates for the canvas.
        m_edited->settle(true);
        QCoreApplication::processEvents();
    }

    // The text of the site at `index` changed as the canvas changes it while
    // it is typed in: its box grows within the page, the text wrapping at
    // the page's edge (what `qmrf-tool edit`'s text does too).
    void retype(int index, const RichText& text)
    {
        // These are references into the document. The box is worked out from the object as it is
        // now, before changeText alters it.
        const auto& card = handler().qmrfFile()->zedocument.greetingCard;
        const int edited = page(*m_edited);
        const Site& site = card.panels[edited].sites[index];
        std::optional<QSizeF> box;
        std::optional<QPointF> shift;
        // The page is laid out at 72 points an inch, the unit a text's growth is measured in. If
        // no geometry can be made for the page, the box and the shift stay empty and just the text
        // is handed on.
        if (const auto page = PageGeometry::of(card.panels[edited], card.layoutInch, 72.0)) {
            const TextBoxGrowth::Grown grown =
                TextBoxGrowth::grown(SiteGeometry::initial(site, *page, SiteGeometry::isLegacyLayout(card)), text);
            // The growth comes back in page points and the document wants layout units, so each
            // axis is divided by its own scale. At a scale of 0.25 points a unit, a width of 90
            // points becomes 360 units.
            box = QSizeF(grown.size.width() / page->scaleX, grown.size.height() / page->scaleY);
            shift = QPointF(grown.shift.x() / page->scaleX, grown.shift.y() / page->scaleY);
        }
        // Text, size and shift go in as one change on the document's own stack, so that one Undo
        // can take back the three together.
        handler().changeText(edited, index, text, &m_edited->undoStack(), box, shift);
    }

    // Types " `word`" at the end of the text at place `n` in the canvas's
    // editor, undoes it with its key, ends the typing (and redoes it from
    // the document's stack); what went wrong, if anything.
    std::optional<QString> typeAndUndo(const QString& n, const QString& word, bool redo)
    {
        const int index = placeOfKind(n, textType);
        // No text on the page, or one without contents or an id, is not a failure: the step simply
        // has nothing to do.
        if (index < 0 || !sites(*m_edited)[index].keyedData || !sites(*m_edited)[index].siteUUID)
            return std::nullopt;
        // The id is kept and not the place, because the edit may put objects in another order. The
        // result is looked up by the id again at the end.
        const QString id = *sites(*m_edited)[index].siteUUID;
        const QString before = sites(*m_edited)[index].keyedData->plainText();
        // The canvas may still be building its items after the last step. Up to 200 turns are
        // given for the text's item to appear; without one there is nothing to type in and the
        // step is passed over.
        for (int turn = 0; turn < 200 && (m_scene->isBuilding() || !m_scene->siteItem(id)); ++turn)
            settle();
        SiteItem* item = m_scene->siteItem(id);
        if (!item)
            return std::nullopt;
        // A separate editing session is made on the canvas for this step, with the document's
        // stack to put the finished typing on. begin() has to give both a session and an editor
        // before any key is sent.
        TextEditing editing(*m_scene, m_edited->wrapper(), m_center, [this] { return &m_edited->undoStack(); });
        editing.begin(item);
        if (!editing.session() || !editing.editor())
            return QStringLiteral("the text %1 cannot be typed in").arg(id);
        // The editor is asked for again at every key, because a key may end the editing and leave
        // none. Keys are sent through the scene to the editor's item, the way the canvas delivers
        // them.
        const auto press = [&](int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
            if (!editing.editor())
                return;
            QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
            m_scene->sendEvent(editing.editor(), &down);
        };
        // Ctrl+End puts the cursor after the last character, so the typed text is added at the end
        // whatever begin() selected or wherever it put the cursor.
        press(Qt::Key_End, Qt::ControlModifier);
        const QString typed = u' ' + word;
        for (const QChar c : typed) {
            // The key code follows from the letter's place in the alphabet: "p" is 15 letters
            // after "a" and gives Qt::Key_A + 15, while the blank gives Qt::Key_Space. The
            // character itself goes along as the event's text.
            const char16_t upper = c.toUpper().unicode();
            press(upper >= u'A' && upper <= u'Z' ? Qt::Key_A + (upper - u'A') : Qt::Key_Space, Qt::NoModifier, QString(c));
        }
        // Undo by key while the editor is still open is the point of this step. It has to come
        // before commit(), which ends the typing; Undo afterwards would go to the document's stack
        // instead.
        press(Qt::Key_Z, Qt::ControlModifier);
        editing.commit();
        settle();
        // The editor is gone by now, so this Redo comes from the document's stack and has to bring
        // back the whole of what was typed.
        if (redo) {
            m_edited->undoStack().redo();
            settle();
        }
        const QString expected = redo ? before + typed : before;
        for (const Site& site : sites(*m_edited)) {
            if (site.siteUUID == id) {
                const QString now = site.keyedData ? site.keyedData->plainText() : QString();
                // The plain text is compared, not the formatting. For the text "Hello" and the
                // word "now", the text must be "Hello" again after the key, or "Hello now" with
                // Redo.
                if (now != expected)
                    return QStringLiteral("\"%1\" typed and undone%2 leaves \"%3\", not \"%4\"")
                        .arg(typed, redo ? QStringLiteral(" and redone") : QString(), now, expected);
                return std::nullopt;
            }
        }
        return QStringLiteral("the text typed in is gone");
    }

    static RichText::Attributes style(const QStringList& words)
    {
        // Takes the four words textStyle writes, in the same order. The words 18.25, 1, 0 and
        // Times-Roman give a bold, upright text of 18.25 points. Words that are missing read as
        // empty, which gives a size of 0 and neither bold nor italic.
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.size = words.value(0).toDouble();
        attributes.bold = words.value(1) == u"1";
        attributes.italic = words.value(2) == u"1";
        attributes.family = QString(words.value(3)).replace(u'_', u' ');
        // The font's name is set along with its family, so that the default font's name does not
        // stay behind beside the new family.
        attributes.fontName = attributes.family;
        return attributes;
    }

    // The middle of the pivots of `of`, their summed size, and the box
    // they may reach however they are turned.
    static std::tuple<QPointF, double, QRectF> spread(const QList<const Site*>& of)
    {
        QPointF sum;
        double size = 0;
        QRectF reach;
        for (const Site* site : of) {
            const auto& p = site->placement;
            sum += QPointF(p.pivot.x, p.pivot.y);
            size += p.length + p.breadth;
            // Half the diagonal is the farthest a corner can be from the pivot at any angle. An
            // object of 300 by 400 has a diagonal of 500, so it is given a square reaching 250 to
            // every side.
            const double r = std::hypot(p.length, p.breadth) / 2;
            reach |= QRectF(p.pivot.x - r, p.pivot.y - r, 2 * r, 2 * r);
        }
        // The middle is the mean of the pivots and not the middle of the box, so a shift of all
        // objects by one distance moves it by that distance. With no objects the sum, which is
        // zero, is given back without dividing.
        return {of.isEmpty() ? sum : sum / double(of.size()), size, reach};
    }

    // What the edited design's selection held as it was copied.
    void noteCopy()
    {
        // The old record goes first. If the objects found do not match the number copied, none
        // takes its place, and the next paste is not measured against a wrong copy.
        m_lastCopy.reset();
        const QSet<QString> ids = selection().selectedSiteIDs();
        QList<const Site*> copied;
        for (const Site& site : sites(*m_edited)) {
            if (site.siteUUID && ids.contains(*site.siteUUID))
                copied << &site;
        }
        if (m_copied == 0 || copied.size() != m_copied)
            return;
        // A set gives its ids in no fixed order, so they are sorted before being joined. The same
        // objects copied twice then have the same key.
        QStringList key(ids.cbegin(), ids.cend());
        key.sort();
        const auto [middle, size, reach] = spread(copied);
        QList<Placement> placements;
        for (const Site* site : copied)
            placements << site->placement;
        // The placements are copies of the values, because the objects may be moved, cut or
        // deleted before the paste.
        m_lastCopy = Copy{key.join(u' '), middle, size, reach, placements};
    }

    // The first paste of a copy lands 100 units from it on both axes, or,
    // held inside the page, the other way: never in its place, where it
    // would hide it. (Later pastes go on from where the last one landed.)
    void notePaste(qsizetype firstPasted)
    {
        const auto& all = sites(*m_edited);
        // The landing place is judged once for a set of objects, while there is a record of the
        // copy and when the number of new objects is right. A wrong number is reported elsewhere,
        // through m_pastedExpected.
        if (!m_lastCopy || m_pastedCopies.contains(m_lastCopy->key) || all.size() != firstPasted + m_copied)
            return;
        m_pastedCopies.insert(m_lastCopy->key);
        QList<const Site*> pasted;
        // Pasted objects stand at the end of the page's list, so those from the old size onwards
        // are the new ones.
        for (qsizetype i = firstPasted; i < all.size(); ++i)
            pasted << &all[i];
        const auto [middle, size, reach] = spread(pasted);
        const auto& panel = m_edited->handler().qmrfFile()->zedocument.greetingCard.panels[page(*m_edited)];
        // Scaled down to fit the page: no offset to hold, but every object
        // scaled by one factor below 1, and lying against the others as in
        // the copy, scaled as much.
        if (std::abs(size - m_lastCopy->size) > 1e-6 * std::max(1.0, size)) {
            if (const QString wrong = scaledAmiss(pasted, middle, size / m_lastCopy->size); !wrong.isEmpty())
                m_lost = QStringLiteral("the paste scaled to fit the page: %1").arg(wrong);
            return;
        }
        // Too large to move within it: no offset to hold, but it stays on the page.
        if (panel.layoutWidth - m_lastCopy->reach.width() < 2 * pasteOffset
            && panel.layoutHeight - m_lastCopy->reach.height() < 2 * pasteOffset) {
            // Positions are measured from the page's middle, so the page ends at half its width
            // and half its height on either side.
            if (std::abs(middle.x()) > panel.layoutWidth / 2 || std::abs(middle.y()) > panel.layoutHeight / 2)
                m_lost = QStringLiteral("the paste too large to move lands off the page, at %1, %2")
                             .arg(middle.x())
                             .arg(middle.y());
            return;
        }
        // The distance is only noted here; check() decides whether it is large enough.
        m_pasteMoved = middle - m_lastCopy->middle;
    }

    // What is wrong with `pasted`, around `middle`, as the last copy scaled
    // by `factor`: empty when each object of the copy is there, scaled by
    // it, at its place against the middle scaled by it, and it is below 1.
    QString scaledAmiss(const QList<const Site*>& pasted, QPointF middle, double factor) const
    {
        // Written as negated comparisons so that a factor that is no number is refused too, as any
        // comparison with it is false.
        if (!(factor < 1.0) || !(factor > 0.0))
            return QStringLiteral("scaled by %1, not down").arg(factor);
        QList<Placement> unmatched = m_lastCopy->placements;
        // The tolerance is one millionth of the value, or of 1 for smaller values, and a further
        // millionth, so that values near zero can still match after rounding.
        const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)) + 1e-6; };
        for (const Site* site : pasted) {
            const Placement& p = site->placement;
            // The order of pasted objects need not be that of the copy, so a partner is searched
            // by size and by place against the middle. At a factor of 0.5, an object 200 long with
            // its pivot 80 right of the middle must now be 100 long and 40 right of it.
            const qsizetype found = std::find_if(unmatched.cbegin(), unmatched.cend(), [&](const Placement& c) {
                                        return near(p.length, c.length * factor) && near(p.breadth, c.breadth * factor)
                                               && near(p.pivot.x - middle.x(), (c.pivot.x - m_lastCopy->middle.x()) * factor)
                                               && near(p.pivot.y - middle.y(), (c.pivot.y - m_lastCopy->middle.y()) * factor);
                                    })
                                    - unmatched.cbegin();
            if (found == unmatched.size())
                return QStringLiteral("object %1 (%2 by %3 at %4, %5) is no object of the copy scaled by %6")
                    .arg(site->id())
                    .arg(p.length)
                    .arg(p.breadth)
                    .arg(p.pivot.x)
                    .arg(p.pivot.y)
                    .arg(factor);
            // A matched object is taken out, so that two pasted objects cannot both stand for one
            // object of the copy.
            unmatched.removeAt(found);
        }
        return {};
    }

    // Carries out one step; why it could not be read, if so.
    std::optional<QString> apply(const QString& step)
    {
        // The verb comes first and the number of words is part of what each branch accepts. A step
        // that can be read but has nothing to act on returns without a reason and counts as done;
        // this is what allows a session to be shortened, since a later step may lose the object it
        // was made for.
        const QStringList w = step.split(u' ', Qt::SkipEmptyParts);
        if (w.isEmpty())
            return std::nullopt;
        const QString& verb = w[0];
        QUndoStack* stack = &m_edited->undoStack();
        // A step starts in the edited window with no expectations left from the one before, or
        // check() would compare this step's document with what an earlier step asked for. m_copied
        // and m_lastCopy are left alone, because a paste may follow its copy many steps later.
        makeKey(&m_editedWindow);
        m_pastedExpected.reset();
        m_pasteMoved.reset();
        // For these verbs check() also opens the saved file again and compares the stacking and
        // the groups, which costs another document and another canvas.
        m_arranged = QStringList{"group", "ungroup", "front", "back", "forward", "backward"}.contains(verb);
        m_typed.reset();
        m_movedTo.reset();
        m_turnedTo.reset();
        m_expect.reset();
        m_nudged.clear();
        if (verb == u"insert-text" && w.size() >= 6) {
            // Insert > Text..., then the text typed and formatted in it.
            const std::optional<QString> id = m_edited->insertNewText(page(*m_edited), QString(w[4]).replace(u'_', u' '));
            settle();
            const auto& all = sites(*m_edited);
            for (int index = 0; id && index < all.size(); ++index) {
                // The new text is found by its id once the insertion has settled. It is then
                // retyped as typing would change it, and m_typed makes the check ask that it fits
                // within its page.
                if (all[index].siteUUID == id) {
                    m_typed = *id;
                    retype(index, RichText(w.mid(5).join(u' ').replace(u'|', u'\n'), style(w.mid(1, 4))));
                    break;
                }
            }
        } else if ((verb == u"format" || verb == u"type") && w.size() >= 3) {
            const auto& all = sites(*m_edited);
            if (all.isEmpty())
                return std::nullopt;
            const int index = w[1].toInt() % int(all.size());
            const Site& site = all[index];
            if (site.type != textType || !site.keyedData)
                return std::nullopt;
            // The text is copied out because retype() replaces it in the document. Formatting
            // keeps the characters and gives them one new style; typing adds a word in the style
            // of the last run, or the default style when the text has no runs. That run's style is
            // then the style of the whole text.
            const RichText current = *site.keyedData;
            const RichText changed = verb == u"format"
                                         ? RichText(current.plainText(), style(w.mid(2, 4)))
                                         : RichText(current.plainText() + u' ' + w.mid(2).join(u' '),
                                                    current.runs().isEmpty() ? RichText::defaultAttributes()
                                                                             : current.runs().last().attributes);
            if (site.siteUUID)
                m_typed = *site.siteUUID;
            retype(index, changed);
        } else if (verb == u"arc" && w.size() == 3) {
            select({w[1]});
            handler().applyArc(w[2] == u"up" ? QMRFFileHandler::arcUp
                               : w[2] == u"down" ? QMRFFileHandler::arcDown
                                                 : QMRFFileHandler::arcNone,
                               stack);
        } else if (verb == u"move" && w.size() == 4) {
            // The position is read before the move, since the record may show the new one
            // afterwards. The expectation is set just when moveSite accepts the move: from 120 by
            // -50.25 the object must end at 69.75.
            if (const Site* site = siteRecord(w[1]); site && site->siteUUID) {
                // Where it must land: the numbers of the move added to where it was.
                const QString id = *site->siteUUID;
                const auto from = site->placement.pivot;
                if (handler().moveSite(id, w[2].toDouble(), w[3].toDouble(), stack))
                    m_movedTo = {id, QPointF(from.x + w[2].toDouble(), from.y + w[3].toDouble())};
            }
        } else if (verb == u"move-several" && w.size() == 5) {
            // Both numbers may fall on one object, and then moveGroup gets a single id.
            select({w[1], w[2]});
            handler().moveGroup(selection().selectedSiteIDs(), w[3].toDouble(), w[4].toDouble(), stack);
        } else if (verb == u"page" && w.size() == 2) {
            m_page = w[1].toInt();
            // The canvas is given the number reduced to the pages there are, while m_page keeps
            // the full number for documents with another number of pages.
            m_scene->setSelectedPage(page(*m_edited));
        } else if (verb == u"shape-style" && w.size() == 9) {
            const int index = placeOfKind(w[1], 1024);
            if (index >= 0 && sites(*m_edited)[index].siteUUID) {
                const QColor fill(w[2].toInt(), w[3].toInt(), w[4].toInt());
                const QColor outline(w[5].toInt(), w[6].toInt(), w[7].toInt());
                const double thickness = w[8].toDouble();
                if (handler().changeShapeStyle(page(*m_edited), index, fill, outline, thickness, stack))
                    m_expect = {*sites(*m_edited)[index].siteUUID, [=](const Site& site) {
                                    // Colors are stored as parts of 1 and compared on the scale of
                                    // 255. A red of 51 is stored as 0.2 and gives 51 again, with
                                    // 0.01 to spare for rounding.
                                    const auto near = [](double a, int b) { return std::abs(a * 255 - b) < 0.01; };
                                    if (!site.fillColor || !near(site.fillColor->redComponent, fill.red())
                                        || !near(site.fillColor->greenComponent, fill.green())
                                        || !near(site.fillColor->blueComponent, fill.blue()))
                                        return QStringLiteral("the fill is not %1").arg(fill.name());
                                    if (!site.outlineColor || !near(site.outlineColor->redComponent, outline.red())
                                        || !near(site.outlineColor->greenComponent, outline.green())
                                        || !near(site.outlineColor->blueComponent, outline.blue()))
                                        return QStringLiteral("the outline is not %1").arg(outline.name());
                                    if (!site.outlineThickness || std::abs(*site.outlineThickness - thickness) > 1e-9)
                                        return QStringLiteral("the outline is not %1 thick").arg(thickness);
                                    return QString();
                                }};
            }
        } else if (verb == u"text-colour" && w.size() == 7) {
            // A colour on part of a text, the rest as it was.
            const int index = placeOfKind(w[1], textType);
            if (index < 0 || sites(*m_edited)[index].type != textType || !sites(*m_edited)[index].keyedData)
                return std::nullopt;
            const RichText current = *sites(*m_edited)[index].keyedData;
            const QString plain = current.plainText();
            // The start is held to the text's length and the length to what is left after it. For
            // a text of 2 characters, a start of 5 becomes 2 and nothing is left, so the step does
            // nothing.
            const int from = std::min<int>(w[2].toInt(), plain.size());
            const int length = std::min<int>(w[3].toInt(), plain.size() - from);
            if (length <= 0)
                return std::nullopt;
            QList<RichText::Run> runs;
            for (const RichText::Run& run : current.runs()) {
                // The text's runs are rebuilt one character at a time, and a character joins the
                // run before it when their attributes are equal and it follows on directly.
                // Coloring 4 characters from place 3 in one run of 11 gives runs of 3, 4 and 4,
                // and the rest of the style is kept.
                for (int at = run.start; at < run.start + run.length; ++at) {
                    RichText::Attributes attributes = run.attributes;
                    if (at >= from && at < from + length)
                        attributes.foreground = QColor(w[4].toInt(), w[5].toInt(), w[6].toInt());
                    if (!runs.isEmpty() && runs.last().attributes == attributes && runs.last().start + runs.last().length == at)
                        ++runs.last().length;
                    else
                        runs << RichText::Run{at, 1, attributes};
                }
            }
            if (const auto& id = sites(*m_edited)[index].siteUUID)
                m_typed = *id;
            retype(index, RichText(plain, runs));
        } else if (verb == u"photo" && w.size() == 6) {
            // A frame's photo moved, zoomed and turned, as its view hands it over.
            if (const Site* site = siteOfKind(w[1], 2560)) {
                FramePhoto::Attributes attributes;
                attributes.offset = QSizeF(w[2].toDouble(), w[3].toDouble());
                attributes.scale = w[4].toDouble();
                attributes.rotation = w[5].toDouble();
                const QString id = *site->siteUUID;
                if (handler().transformFrameImage(id, attributes, stack, 400, 400))
                    m_expect = {id, [attributes](const Site& site) {
                                    // The turn is handed over in radians and stored in degrees:
                                    // 1.57 must be stored as about 89.95. The zoom and the turn
                                    // are compared here; the offset is not.
                                    if (!site.photoPlacement || std::abs(site.photoPlacement->scale - attributes.scale) > 1e-9
                                        || std::abs(site.photoPlacement->rotate - attributes.rotation * 180 / M_PI) > 1e-6)
                                        return QStringLiteral("the photo is not zoomed %1 and turned %2 degrees")
                                            .arg(attributes.scale)
                                            .arg(attributes.rotation * 180 / M_PI);
                                    return QString();
                                }};
            }
        } else if (verb == u"replace-photo" && w.size() == 3) {
            if (const Site* site = siteOfKind(w[1], 2560)) {
                const QStringList size = w[2].split(u'x');
                // A QImage made from a size starts with undefined pixels, so the first fill covers
                // the whole picture before the second colors one corner.
                QImage picture(size.value(0).toInt(), size.value(1).toInt(), QImage::Format_RGB32);
                QPainter painter(&picture);
                painter.fillRect(picture.rect(), QColor(40, 120, 200));
                painter.fillRect(QRect(0, 0, picture.width() / 2, picture.height() / 3), QColor(230, 180, 20));
                // The painter is ended before the picture is shared with the attributes, so that
                // painting is finished and no copy is made on its account.
                painter.end();
                FramePhoto::Attributes attributes;
                attributes.placedImage = picture;
                handler().replaceFrameImage(*site->siteUUID, attributes, stack);
            }
        } else if (verb == u"group-of" && w.size() == 2) {
            // A whole group selected, groups within it too, and copied.
            if (const auto id = siteAt(*m_edited, w[1])) {
                const auto& groups = selection().siteGroups();
                QSet<QString> chosen{*id};
                // Goes over the groups until a whole pass adds nothing, because one group may lead
                // to another that was already passed. From object 1, the groups {1, 2} and {2, 3}
                // give 1, 2 and 3 in whichever order they are visited.
                for (bool grew = true; grew;) {
                    grew = false;
                    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
                        if ((it.value() & chosen).isEmpty() && !chosen.contains(it.key()))
                            continue;
                        const qsizetype before = chosen.size();
                        chosen |= it.value();
                        grew |= chosen.size() != before;
                    }
                }
                // The chosen ids may name groups, or objects that are not on this page. Only ids
                // of objects on the page are kept, so that m_copied is the number a paste should
                // add.
                QSet<QString> onPage;
                for (const Site& site : sites(*m_edited)) {
                    if (site.siteUUID && chosen.contains(*site.siteUUID))
                        onPage.insert(*site.siteUUID);
                }
                selection().setSelectedSiteIDs(onPage);
                m_copied = onPage.size();
                if (!handler().copySelectedSites())
                    m_copied = 0;
                noteCopy();
            }
        } else if (verb == u"type-undo" && w.size() >= 3) {
            // Typed in place on the canvas, Ctrl+Z, the typing ended (and with
            // "redo", Redo after it): the text is as it was, or as typed.
            if (const std::optional<QString> wrong = typeAndUndo(w[1], w[2], w.value(3) == u"redo"))
                return wrong;
        } else if (verb == u"arc-size" && w.size() == 4) {
            // A text of a very small or very large size bent.
            const int index = placeOfKind(w[1], textType);
            if (index < 0 || sites(*m_edited)[index].type != textType || !sites(*m_edited)[index].keyedData)
                return std::nullopt;
            RichText::Attributes attributes = RichText::defaultAttributes();
            attributes.size = w[2].toDouble();
            retype(index, RichText(sites(*m_edited)[index].keyedData->plainText(), attributes));
            select({w[1]});
            handler().applyArc(w[3] == u"up" ? QMRFFileHandler::arcUp : QMRFFileHandler::arcDown, stack);
        } else if (verb == u"resize" && w.size() == 4) {
            // The placement is copied, scaled and handed over as a whole; pivot and angle stay as
            // they were. The loop is left straight after resizeSite, since the list it walks over
            // has just been changed.
            if (const auto id = siteAt(*m_edited, w[1])) {
                for (const Site& site : sites(*m_edited)) {
                    if (site.siteUUID == id) {
                        Site::Placement placement = site.placement;
                        placement.length *= w[2].toDouble();
                        placement.breadth *= w[3].toDouble();
                        handler().resizeSite(*id, placement, stack);
                        break;
                    }
                }
            }
        } else if (verb == u"rotate" && w.size() == 3) {
            // The angle is the one the object must have afterwards, not one added to its present
            // angle. An object at 1.2 rotated to 0.5 ends at 0.5.
            if (const auto id = siteAt(*m_edited, w[1]); id && handler().rotateSite(*id, w[2].toDouble(), stack))
                m_turnedTo = {*id, w[2].toDouble()};
        } else if (verb == u"group" && w.size() == 3) {
            select({w[1], w[2]});
            // Posted as the command a menu would send. The listeners work on the current
            // selection, so it has to be made before the post; the stacking commands below depend
            // on the same order.
            m_center.post(NotificationNames::GroupItemsAction);
        } else if (verb == u"ungroup" && w.size() == 2) {
            select({w[1]});
            m_center.post(NotificationNames::UngroupItemsAction);
        } else if ((verb == u"front" || verb == u"back" || verb == u"forward" || verb == u"backward") && w.size() == 2) {
            select({w[1]});
            m_center.post(verb == u"front"     ? NotificationNames::BringToFrontAction
                          : verb == u"back"    ? NotificationNames::SendToBackAction
                          : verb == u"forward" ? NotificationNames::BringForwardAction
                                               : NotificationNames::SendBackwardAction);
        } else if (verb == u"copy" && w.size() >= 2) {
            select(w.mid(1));
            m_copied = selection().selectedSiteIDs().size();
            if (!handler().copySelectedSites())
                m_copied = 0;
            noteCopy();
        } else if (verb == u"cut" && w.size() == 2) {
            select({w[1]});
            m_copied = selection().selectedSiteIDs().size();
            // The placements are noted before the cut, because the objects are no longer on the
            // page afterwards. If the cut fails, the count of 0 keeps later pastes from using the
            // record.
            noteCopy();
            if (!handler().cutSelectedSites(stack))
                m_copied = 0;
        } else if (verb == u"paste" || verb == u"paste-other") {
            // The paste goes to the target's own page and its own undo stack. For the second
            // design its window is made key for as long as the paste takes.
            EditorDocument& target = verb == u"paste" ? *m_edited : *m_other;
            if (verb == u"paste-other")
                makeKey(&m_otherWindow);
            const qsizetype before = sites(target).size();
            if (m_copied > 0 && target.handler().pasteSites(page(target), &target.undoStack()))
                target.settle(true);
            if (verb == u"paste-other") {
                // check() looks at the edited design, so a wrong number in the other one is left
                // in m_lost for it to report. With 3 objects copied and 5 on the page before,
                // there must be 8 now.
                if (m_copied > 0 && sites(target).size() != before + m_copied)
                    m_lost = QStringLiteral("%1 of %2 copied objects pasted into the second design")
                                 .arg(sites(target).size() - before)
                                 .arg(m_copied);
                makeKey(&m_editedWindow);
            } else if (m_copied > 0) {
                m_pastedExpected = before + m_copied;
                notePaste(before);
            }
        } else if (verb == u"bring" && w.size() == 2) {
            // A site of that kind, copied from another design and pasted: an
            // insertion with its pictures.
            const qint64 wanted = w[1] == u"text" ? textType : w[1] == u"graphic" ? 512 : w[1] == u"shape" ? 1024 : 2560;
            makeKey(&m_sourceWindow);
            // The record of the last copy is dropped, because what is copied next comes from
            // another design and its placements are not noted. A later paste of it is then checked
            // by number and not by where it lands.
            m_lastCopy.reset();
            for (const Site& site : sites(*m_source)) {
                if (site.type == wanted && site.siteUUID) {
                    selection().setSelectedSiteIDs({*site.siteUUID});
                    m_source->handler().copySelectedSites();
                    // The count changes when an object of the wanted kind is found. Without one,
                    // the earlier copy is still what a paste gives, and m_copied still matches it.
                    m_copied = 1;
                    break;
                }
            }
            makeKey(&m_editedWindow);
            const qsizetype before = sites(*m_edited).size();
            if (m_copied > 0 && handler().pasteSites(page(*m_edited), stack))
                m_pastedExpected = before + m_copied;
        } else if (verb == u"delete" && w.size() == 2) {
            select({w[1]});
            handler().deleteSelectedSites(stack);
        } else if (verb == u"page-size" && w.size() == 4) {
            m_edited->applyPageSize(w[1].toDouble(), w[2].toDouble(), w[3] == u"resize", QStringLiteral("in"));
        } else if (verb == u"style-part" && w.size() == 5) {
            // Bold, italic or an underline on part of a text, the rest as it was.
            const int index = placeOfKind(w[1], textType);
            if (index < 0 || !sites(*m_edited)[index].keyedData)
                return std::nullopt;
            const RichText current = *sites(*m_edited)[index].keyedData;
            if (current.length() == 0)
                return std::nullopt;
            // The start is taken modulo the length, so it lies within the text, and the length is
            // cut at the end. In a text of 5 characters, a start of 11 becomes 1 and a length of 8
            // becomes 4.
            const int from = w[2].toInt() % current.length();
            const int length = std::min(w[3].toInt(), current.length() - from);
            const QString which = w[4];
            // One function sets the style both in the edit and in the expectation, so the two
            // cannot ask for different things.
            const auto set = [which](RichText::Attributes& a) {
                if (which == u"bold")
                    a.bold = true;
                else if (which == u"italic")
                    a.italic = true;
                else
                    a.underline = 1;
            };
            const QString id = sites(*m_edited)[index].id();
            m_typed = id;
            retype(index, current.withAttributes(from, length, set));
            m_expect = {id, [=](const Site& site) {
                            if (!site.keyedData || site.keyedData->plainText() != current.plainText())
                                return QStringLiteral("the text changed");
                            // The whole text is compared character by character, the untouched
                            // part too, because a change to one part could spill over or reset
                            // size, family or color elsewhere.
                            for (int at = 0; at < current.length(); ++at) {
                                RichText::Attributes want = current.attributesAt(at);
                                if (at >= from && at < from + length)
                                    set(want);
                                const RichText::Attributes got = site.keyedData->attributesAt(at);
                                if (got.bold != want.bold || got.italic != want.italic || got.underline != want.underline
                                    || got.size != want.size || got.family != want.family || got.foreground != want.foreground)
                                    return QStringLiteral("character %1 is not styled as asked (%2 on %3 from %4)")
                                        .arg(at)
                                        .arg(which)
                                        .arg(length)
                                        .arg(from);
                            }
                            return QString();
                        }};
        } else if (verb == u"align" && w.size() == 3) {
            const int index = placeOfKind(w[1], textType);
            if (index < 0 || !sites(*m_edited)[index].keyedData)
                return std::nullopt;
            const RichText current = *sites(*m_edited)[index].keyedData;
            const RichText::Alignment alignment = w[2] == u"right"    ? RichText::Alignment::Right
                                                  : w[2] == u"center" ? RichText::Alignment::Center
                                                  : w[2] == u"justified" ? RichText::Alignment::Justified
                                                                        : RichText::Alignment::Left;
            const QString id = sites(*m_edited)[index].id();
            m_typed = id;
            // The alignment is set on the full length, since the expectation below asks for it at
            // every character.
            retype(index, current.withAttributes(0, current.length(), [alignment](RichText::Attributes& a) { a.alignment = alignment; }));
            m_expect = {id, [=](const Site& site) {
                            for (int at = 0; site.keyedData && at < site.keyedData->length(); ++at) {
                                if (site.keyedData->attributesAt(at).alignment != alignment)
                                    return QStringLiteral("character %1 is not aligned %2").arg(at).arg(w[2]);
                            }
                            return QString();
                        }};
        } else if (verb == u"type-undo-midway" && w.size() == 3) {
            // A word typed a letter at a time, Undo twice and Redo once in
            // the middle of it, then the rest typed: each Undo and Redo gives
            // a text typed before, and the typing goes on from it.
            const int index = placeOfKind(w[1], textType);
            if (index < 0 || !sites(*m_edited)[index].keyedData || w[2].isEmpty())
                return std::nullopt;
            const QString id = sites(*m_edited)[index].id();
            const QString word = w[2];
            // At least one letter is typed before the Undo. "party" has 5 letters, so 2 come
            // before it and 3 after; a word of one letter has nothing left to type afterwards.
            const int half = std::max<int>(1, int(word.size()) / 2);
            m_typed = id;
            // Collects each text the typing passes through, beginning with the text as it was.
            // Letters may be joined into one undo step, so the result of Undo is not fixed; it
            // must be one of these texts.
            QStringList seen{sites(*m_edited)[index].keyedData->plainText()};
            const auto textNow = [&]() -> QString {
                for (const Site& site : sites(*m_edited)) {
                    if (site.id() == id)
                        return site.keyedData ? site.keyedData->plainText() : QString();
                }
                return QString();
            };
            const auto typeLetter = [&](QChar letter) {
                // The object is looked up by its id for each letter, and the function returns
                // right after the edit, so that no reference into the changed list is used again.
                // Settling between letters makes each one a separate change, as at a keyboard.
                for (int i = 0; i < sites(*m_edited).size(); ++i) {
                    const Site& site = sites(*m_edited)[i];
                    if (site.id() != id || !site.keyedData)
                        continue;
                    const RichText current = *site.keyedData;
                    retype(i, RichText(current.plainText() + letter,
                                       current.runs().isEmpty() ? RichText::defaultAttributes() : current.runs().last().attributes));
                    settle();
                    seen << textNow();
                    return;
                }
            };
            for (int i = 0; i < half; ++i)
                typeLetter(word[i]);
            for (int i = 0; i < 2 && stack->canUndo(); ++i)
                stack->undo();
            settle();
            const QString undone = textNow();
            if (!seen.contains(undone))
                m_wrongStep = QStringLiteral("after Undo in the middle of typing the text is \"%1\", never typed").arg(undone.right(40));
            if (stack->canRedo())
                stack->redo();
            settle();
            const QString redone = textNow();
            if (!seen.contains(redone))
                m_wrongStep = QStringLiteral("after Redo in the middle of typing the text is \"%1\", never typed").arg(redone.right(40));
            for (int i = half; i < word.size(); ++i)
                typeLetter(word[i]);
            // Typing goes on from the text Redo gave, whatever that was. If that is "Hellop" and
            // the rest of the word is "arty", the text must end as "Helloparty".
            const QString wanted = redone + word.mid(half);
            // A new change on a stack has to drop what could be redone. This is asked only when
            // letters were typed after the Undo, since otherwise the redo steps may rightly still
            // be there.
            if (word.size() > half && stack->canRedo())
                m_wrongStep = QStringLiteral("typing after an Undo leaves something to redo");
            m_expect = {id, [wanted](const Site& site) {
                            const QString got = site.keyedData ? site.keyedData->plainText() : QString();
                            return got == wanted ? QString()
                                                 : QStringLiteral("the text typed is \"%1\", not \"%2\"").arg(got.right(40), wanted.right(40));
                        }};
        } else if (verb == u"nudge" && w.size() == 4) {
            // The arrow keys on a selection of up to forty objects: each moves
            // by the keys' canvas points, the page being its dpi points an inch.
            const auto& all = sites(*m_edited);
            QSet<QString> chosen;
            // Takes the first objects in the page's list, up to the number asked for or as many as
            // there are.
            for (int i = 0; i < std::min<int>(w[1].toInt(), int(all.size())); ++i)
                chosen.insert(all[i].id());
            if (chosen.isEmpty())
                return std::nullopt;
            const auto& card = handler().qmrfFile()->zedocument.greetingCard;
            // Turns canvas points into layout units. With 300 units to the inch and a page of 150
            // dpi, a point is 2 units and a key's 10 points move an object by 20. At 72 dpi a
            // point counts as one unit.
            const double unitsPerPoint = card.dpi == 72.0 ? 1.0 : card.layoutInch / card.dpi;
            const QPointF by(w[2].toDouble() * unitsPerPoint, w[3].toDouble() * unitsPerPoint);
            m_nudged.clear();
            for (const Site& site : all) {
                if (chosen.contains(site.id()))
                    m_nudged[site.id()] = QPointF(site.placement.pivot.x, site.placement.pivot.y) + by;
            }
            selection().setSelectedSiteIDs(chosen);
            m_center.post(NotificationNames::requestMoveSelection, {{QStringLiteral("deltaX"), w[2].toDouble()}, {QStringLiteral("deltaY"), w[3].toDouble()}},
                          &handler());
            // The move may be worked out on a worker. Without the wait, the check of Undo would
            // look at a document the move has not reached yet, and the move would land in a later
            // step.
            waitUntil([&] { return !handler().hasBackgroundWork(); });
        } else if (verb == u"worker-moves" && w.size() == 2) {
            // Every move of several objects worked out on a worker, or only large ones.
            m_root->editing().setGroupMoveWorkerSites(w[1] == u"on" ? 0 : EditingServices::Options{}.groupMoveWorkerSites);
        } else if (verb == u"paste-sized" && w.size() == 3) {
            // The copy pasted into the design with a page of another size,
            // smaller or larger: every object copied lands, and within the page.
            if (m_copied <= 0)
                return std::nullopt;
            // Opened on first use and kept, so the objects of several such steps gather in it
            // while its page changes size.
            if (!m_sized)
                m_sized = open(sampleRoot() + "/" + m_design, &m_sizedWindow);
            if (!m_sized)
                return QStringLiteral("the design to paste into does not open");
            makeKey(&m_sizedWindow);
            m_sized->applyPageSize(w[1].toDouble(), w[2].toDouble(), false, QStringLiteral("in"));
            m_sized->settle(true);
            const auto& panel = m_sized->handler().qmrfFile()->zedocument.greetingCard.panels[0];
            // The number is taken after the page was given its new size and just before the paste,
            // so what earlier pastes left there is not counted.
            const qsizetype before = panel.sites.size();
            const bool pasted = m_sized->handler().pasteSites(0, &m_sized->undoStack());
            m_sized->settle(true);
            makeKey(&m_editedWindow);
            const auto& landed = m_sized->handler().qmrfFile()->zedocument.greetingCard.panels[0];
            // An object's middle may lie up to 2 percent of an inch beyond the edge, which leaves
            // room for rounding. Its sides are not asked to be on the page.
            const double slack = 0.02 * m_sized->handler().qmrfFile()->zedocument.greetingCard.layoutInch;
            if (pasted && landed.sites.size() != before + m_copied)
                m_wrongStep = QStringLiteral("%1 of %2 copied objects pasted into a page of %3 x %4 in")
                                  .arg(landed.sites.size() - before)
                                  .arg(m_copied)
                                  .arg(w[1], w[2]);
            for (qsizetype i = before; i < landed.sites.size(); ++i) {
                const auto& p = landed.sites[i].placement;
                if (!(std::abs(p.pivot.x) <= landed.layoutWidth / 2 + slack) || !(std::abs(p.pivot.y) <= landed.layoutHeight / 2 + slack))
                    m_wrongStep = QStringLiteral("a pasted object's middle lies off the page of %1 x %2 in, at %3, %4")
                                      .arg(w[1], w[2])
                                      .arg(p.pivot.x)
                                      .arg(p.pivot.y);
            }
        } else if (verb == u"impossible" && w.size() == 3) {
            // The design written with an impossible number and opened: it
            // opens with every number sane and draws, or is refused.
            QMRFFile broken = *handler().qmrfFile();
            auto& panel = broken.zedocument.greetingCard.panels[page(*m_edited)];
            if (w[2] == u"page") {
                panel.layoutWidth = -panel.layoutWidth;
            } else if (!panel.sites.isEmpty()) {
                // The object is taken out, changed and put back at the same place. For a negative
                // height 1 is taken off as well, so that a height of 0 also ends below zero: 0
                // gives -1 and 50 gives -51.
                Site site = panel.sites[w[1].toInt() % panel.sites.size()];
                if (w[2] == u"nan")
                    site.placement.pivot.x = std::numeric_limits<double>::quiet_NaN();
                else if (w[2] == u"huge")
                    site.placement.length = 1e300;
                else if (w[2] == u"negative")
                    site.placement.breadth = -site.placement.breadth - 1;
                else
                    site.placement.length = 0;
                panel.sites[w[1].toInt() % panel.sites.size()] = site;
            }
            const QString path = m_folder + QStringLiteral("/impossible.qmrf");
            QFile file(path);
            if (const auto bytes = broken.serialize(); bytes && file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.write(*bytes);
                file.close();
                // The window is declared before the document, so it is destroyed after it. A file
                // that does not open is an accepted answer, and then there is nothing more to
                // test.
                QWindow window;
                makeKey(&window);
                const std::unique_ptr<EditorDocument> opened = open(path, &window);
                if (opened && opened->handler().qmrfFile()) {
                    const auto& card = opened->handler().qmrfFile()->zedocument.greetingCard;
                    for (const auto& p : card.panels) {
                        // Asked as "not above zero" so that a size that is no number is caught
                        // too; the infinite sizes need their own test.
                        if (!(p.layoutWidth > 0) || !(p.layoutHeight > 0) || !std::isfinite(p.layoutWidth) || !std::isfinite(p.layoutHeight))
                            m_wrongStep = QStringLiteral("a file with %1 opens with a page of %2 x %3").arg(w[2]).arg(p.layoutWidth).arg(p.layoutHeight);
                    }
                    for (int i = 0; i < card.panels.size(); ++i) {
                        const QImage drawn = opened->pages(SiteArtwork::Download::never)(i, 18);
                        if (drawn.isNull())
                            m_wrongStep = QStringLiteral("a file with %1 opens and its page %2 does not draw").arg(w[2]).arg(i + 1);
                    }
                }
                // The key window still points at the local window above, which ends with this
                // block, so the edited one has to be made key before that.
                makeKey(&m_editedWindow);
            }
        } else if (verb == u"print" && w.size() == 4) {
            // The design printed on each paper, turned each way, in each
            // format: every sheet the paper chosen, every page on it whole
            // and in proportion.
            const auto& card = handler().qmrfFile()->zedocument.greetingCard;
            QList<PrintPage> pages;
            // Pages are rendered at 18 dots an inch and handed over with that same number, from
            // which a page's printed size follows. Low detail is enough, as sizes and places are
            // compared and not pixels.
            for (int i = 0; i < card.panels.size(); ++i)
                pages << PrintPage::fromRenderedImage(m_edited->pages(SiteArtwork::Download::never)(i, 18), 18);
            const PaperSizeOption paper = w[1] == u"a4" ? PaperSizeOption::a4Borderless : PaperSizeOption::usLetterBorderless;
            const PaperOrientation orientation = w[2] == u"landscape" ? PaperOrientation::landscape : PaperOrientation::portrait;
            PrintManager manager;
            manager.setPaperSize(paper);
            manager.setPaperOrientation(orientation);
            manager.setPlainOrientation(orientation);
            if (w[3] != u"plain")
                manager.setPrintFormat(w[3] == u"single-fold" ? PrintFormat::singleFold : PrintFormat::quarterFold);
            // Collects the print jobs so that their sheets can be measured; nothing is sent to a
            // printer.
            KeptPrintJobs backend;
            manager.printPages(pages, card.projectType, card.cardType, backend);
            // The paper as a ruler measures it, in points: Letter 215.9 x
            // 279.4 mm, A4 210 x 297 mm.
            const QSizeF portrait = paper == PaperSizeOption::a4Borderless ? QSizeF(210, 297) / 25.4 * 72 : QSizeF(215.9, 279.4) / 25.4 * 72;
            for (const PrintJob& job : backend.jobs) {
                for (const PrintSheet& sheet : job.sheets) {
                    const bool asPortrait = std::abs(sheet.size.width() - portrait.width()) <= 1 && std::abs(sheet.size.height() - portrait.height()) <= 1;
                    const bool asLandscape = std::abs(sheet.size.width() - portrait.height()) <= 1 && std::abs(sheet.size.height() - portrait.width()) <= 1;
                    if (!asPortrait && !asLandscape)
                        m_wrongStep = QStringLiteral("a sheet of %1 x %2 points printed on %3").arg(sheet.size.width()).arg(sheet.size.height()).arg(w[1]);
                    for (const SheetPlacement& p : sheet.placements) {
                        // The number is tested before it is used to find the page; a wrong one is
                        // noted and the rest of the placement is passed over.
                        if (p.page < 0 || p.page >= pages.size()) {
                            m_wrongStep = QStringLiteral("a sheet places page %1 of %2").arg(p.page + 1).arg(pages.size());
                            continue;
                        }
                        const QSizeF size = pages[p.page].size;
                        // An odd number of quarter turns swaps width and height. A page of 360 x
                        // 504 points turned once is measured as 504 x 360.
                        const QSizeF turned = p.quarterTurns % 2 ? size.transposed() : size;
                        // A page shrunk to fit fits; a label larger than the
                        // sheet is printed at its own size all the same, as
                        // what is cut from a sheet is never scaled.
                        const bool ownSize = std::abs(p.rect.width() / turned.width() - 1) < 0.002
                                             && std::abs(p.rect.height() / turned.height() - 1) < 0.002;
                        if (!ownSize && !QRectF(QPointF(0, 0), sheet.size).adjusted(-0.5, -0.5, 0.5, 0.5).contains(p.rect))
                            m_wrongStep = QStringLiteral("page %1 shrunk to fit runs off its sheet").arg(p.page + 1);
                        // The scale of each axis, which must agree within 1 percent. The turned
                        // page of 504 x 360 placed at 252 x 180 gives 0.5 both ways; placed at 252
                        // x 200 it gives 0.5 and 0.56 and is reported.
                        const double across = p.rect.width() / turned.width();
                        const double down = p.rect.height() / turned.height();
                        if (std::abs(across - down) > 0.01 * std::max(across, down))
                            m_wrongStep = QStringLiteral("page %1 printed out of proportion").arg(p.page + 1);
                    }
                }
            }
        } else if (verb == u"calendar" && w.size() == 3) {
            // A calendar's months in a locale of its own.
            const QDate month = QDate::fromString(w[1] + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
            if (!isCalendar(m_design) || !month.isValid())
                return std::nullopt;
            // Remembered so that open() can show reopened files in the same month and locale. The
            // document itself is not edited, so there is nothing to undo.
            m_calendar = {month, QLocale(w[2])};
            m_edited->pageSource().setCalendarStartDate(month);
            m_edited->pageSource().setCalendarLocale(QLocale(w[2]));
        } else if (verb == u"group-handle" && w.size() == 6) {
            // Two objects grouped, and the group stretched or turned by a handle of its frame.
            select({w[1], w[2]});
            m_center.post(NotificationNames::GroupItemsAction);
            settle();
            const QSet<QString> chosen = selection().selectedSiteIDs();
            // Both numbers may have named one object, or the grouping may have been refused. A
            // frame around one object would not test what a group's handles do.
            if (chosen.size() < 2 || !selection().isSelectionAGroup())
                return std::nullopt;
            QStringList ids(chosen.cbegin(), chosen.cend());
            // The set's order is not fixed, so the ids are sorted to give the frame its objects in
            // the same order each time.
            ids.sort();
            QList<SiteTransformData> transforms;
            for (const QString& id : ids) {
                if (const auto transform = SiteHandles::documentTransform(*handler().qmrfFile(), id))
                    transforms << *transform;
            }
            const auto frames = SiteHandles::prepareRenderInfo(&*handler().qmrfFile(), ids, true, transforms);
            const auto handle = SiteHandles::handleNamed(w[3]);
            if (frames.isEmpty() || !handle)
                return std::nullopt;
            HandleGestures gestures(m_edited->wrapper(), [stack] { return stack; });
            // The pull starts exactly on the handle, so the distance given by the step is the
            // whole of the drag. Press, move and release have to follow in this order, as a mouse
            // would send them.
            const QPointF from = SiteHandles::pagePosition(frames.first().transform, *handle);
            const QPointF to = from + QPointF(w[4].toDouble(), w[5].toDouble());
            gestures.press(frames.first(), *handle, from);
            gestures.move(to);
            gestures.release(to);
        } else if (verb == u"export-jpeg") {
            // The pages exported as JPEG files, as the window exports them:
            // a file a page, each the page's size at 300 dpi (pages of up to
            // 14 in, so a poster's 200 million pixels are not drawn each time).
            const auto& card = handler().qmrfFile()->zedocument.greetingCard;
            QList<QSize> sizes;
            for (const auto& panel : card.panels) {
                const QSizeF inches(panel.layoutWidth / card.layoutInch, panel.layoutHeight / card.layoutInch);
                // A single page over 14 inches leaves out the export of the whole design. The
                // negated test also covers sizes that are no numbers.
                if (!(inches.width() <= 14) || !(inches.height() <= 14))
                    return std::nullopt;
                sizes << (inches * JpegExport::dotsPerInch).toSize();
            }
            JpegExporter exporter;
            std::optional<JpegExportOutcome> outcome;
            // The exporter reports back through its signal, which sets the outcome. waitUntil
            // turns the event loop, so the signal can arrive while it waits on that outcome.
            QObject::connect(&exporter, &JpegExporter::finished, [&](const JpegExportOutcome& done) { outcome = done; });
            const QString base = m_folder + QStringLiteral("/export");
            if (!m_edited->startJpegExport(exporter, base) || !waitUntil([&] { return outcome.has_value(); }))
                m_wrongStep = QStringLiteral("the JPEG export did not finish");
            else if (!outcome->isComplete())
                m_wrongStep = QStringLiteral("the JPEG export failed: %1").arg(outcome->alert().line());
            for (int i = 0; outcome && outcome->isComplete() && i < sizes.size(); ++i) {
                // QImageReader can tell the size without decoding the picture. A page of 8.5 x 11
                // inches must be 2550 x 3300 pixels, one more or less for rounding. A file that is
                // missing gives an invalid size and so fails here too.
                const QSize got = QImageReader(JpegExport::pageFilePath(base, i + 1)).size();
                if (std::abs(got.width() - sizes[i].width()) > 1 || std::abs(got.height() - sizes[i].height()) > 1)
                    m_wrongStep = QStringLiteral("page %1 exported as %2 x %3 pixels, not %4 x %5 at 300 dpi")
                                      .arg(i + 1)
                                      .arg(got.width())
                                      .arg(got.height())
                                      .arg(sizes[i].width())
                                      .arg(sizes[i].height());
            }
        } else if (verb == u"undo") {
            if (stack->canUndo())
                stack->undo();
        } else if (verb == u"redo") {
            if (stack->canRedo())
                stack->redo();
        } else {
            // Reached by an unknown verb and by a known one with the wrong number of words, so
            // that a mistake in a session written by hand is told and not passed over.
            return QStringLiteral("cannot read \"%1\"").arg(step);
        }
        // Whatever the step left running has to be finished before the document is dumped and
        // compared.
        settle();
        return std::nullopt;
    }

    std::optional<SessionFailure> fail(const QString& check, const QString& detail) const
    {
        return SessionFailure{m_step, check, detail};
    }

    // Undo gives back exactly the document before the step, Redo exactly the
    // one after it; an Undo or Redo step itself lands on the document that
    // was there at that point of the history.
    std::optional<SessionFailure> undoneExactly(const QString& step, int indexBefore, int countBefore,
                                                const QByteArray& before)
    {
        QUndoStack& stack = m_edited->undoStack();
        const QByteArray after = dump(*handler().qmrfFile());
        const int index = stack.index();
        const auto differs = [](const QByteArray& a, const QByteArray& b) {
            return QString::fromStdString(firstDifference(a, b));
        };
        if (step == u"undo" || step == u"redo") {
            // The text must equal what was recorded at this index. An index without a record,
            // which the session did not reach by a plain step, is passed over.
            if (const auto known = m_history.constFind(index); known != m_history.cend() && *known != after)
                return fail(step, QStringLiteral("the document is not the one of that point of the history, %1")
                                      .arg(differs(*known, after)));
            return std::nullopt;
        }
        // A step may push more than one command. From index 3 to 5, two are undone to reach the
        // document before the step, and two are redone to reach the one after it.
        if (index > indexBefore) {
            for (int i = index; i > indexBefore; --i)
                stack.undo();
            settle();
            if (const QByteArray undone = dump(*handler().qmrfFile()); undone != before)
                return fail(QStringLiteral("undo"),
                            QStringLiteral("Undo does not give back the document before the step, %1").arg(differs(before, undone)));
            for (int i = indexBefore; i < index; ++i)
                stack.redo();
            settle();
            if (const QByteArray redone = dump(*handler().qmrfFile()); redone != after)
                return fail(QStringLiteral("redo"),
                            QStringLiteral("Redo does not give back the document after the step, %1").arg(differs(after, redone)));
        } else if (after != before) {
            // A step merged into the one before it: Undo takes back both.
            if (index == 0 || stack.count() != countBefore)
                return fail(QStringLiteral("undo"), QStringLiteral("the step changed the document and left nothing to undo, %1")
                                                        .arg(differs(before, after)));
            stack.undo();
            settle();
            const QByteArray undone = dump(*handler().qmrfFile());
            stack.redo();
            settle();
            // The state to return to is the one recorded before the merged command was first made,
            // not the one before this step. Redo then brings back the command with both changes in
            // it.
            if (const auto known = m_history.constFind(index - 1); known != m_history.cend() && *known != undone)
                return fail(QStringLiteral("undo"),
                            QStringLiteral("Undo of a merged step does not give back the document before it, %1").arg(differs(*known, undone)));
            if (const QByteArray redone = dump(*handler().qmrfFile()); redone != after)
                return fail(QStringLiteral("redo"),
                            QStringLiteral("Redo does not give back the document after the step, %1").arg(differs(after, redone)));
        }
        // A new command discards what could be redone, so the records above the old index no
        // longer describe the stack. With records up to 5, an Undo to 3 and a new step to 4, the
        // records 4 and 5 go and 4 is written anew.
        for (auto it = m_history.begin(); it != m_history.end();)
            it = it.key() > indexBefore ? m_history.erase(it) : std::next(it);
        m_history[index] = after;
        return std::nullopt;
    }

    std::optional<SessionFailure> check()
    {
        const QMRFFile& document = *handler().qmrfFile();
        const auto& card = document.zedocument.greetingCard;
        const double inch = card.layoutInch;
        // Nothing lost that a paste copied.
        if (!m_lost.isEmpty())
            return fail(QStringLiteral("paste"), std::exchange(m_lost, {}));
        if (!m_wrongStep.isEmpty())
            return fail(QStringLiteral("step as asked"), std::exchange(m_wrongStep, {}));
        // The objects the arrow keys moved are where the keys put them.
        for (const Site& site : sites(*m_edited)) {
            // Objects the step did not move have no entry and are passed over; for the other steps
            // the table is empty.
            const auto it = m_nudged.constFind(site.id());
            if (it != m_nudged.cend()
                && (std::abs(site.placement.pivot.x - it->x()) > 1e-6 || std::abs(site.placement.pivot.y - it->y()) > 1e-6))
                return fail(QStringLiteral("moved where asked"), QStringLiteral("the arrow keys put site %1 at %2, %3, not %4, %5")
                                                                     .arg(site.id())
                                                                     .arg(site.placement.pivot.x)
                                                                     .arg(site.placement.pivot.y)
                                                                     .arg(it->x())
                                                                     .arg(it->y()));
        }
        // The paste must be at least 50 units away on one axis, half the usual offset. A shift of
        // 30 and 40 fails, while one held at the edge of the page that moves 100 on one axis and
        // nothing on the other passes.
        if (m_pasteMoved && std::max(std::abs(m_pasteMoved->x()), std::abs(m_pasteMoved->y())) < pasteOffset / 2)
            return fail(QStringLiteral("paste"), QStringLiteral("the paste lands %1, %2 from what was copied, hiding it")
                                                     .arg(m_pasteMoved->x())
                                                     .arg(m_pasteMoved->y()));
        if (m_pastedExpected && sites(*m_edited).size() != *m_pastedExpected)
            return fail(QStringLiteral("paste"), QStringLiteral("%1 objects on the page after a paste, not %2")
                                                     .arg(sites(*m_edited).size())
                                                     .arg(*m_pastedExpected));
        // Nothing a step makes lies outside what a design may hold: what is
        // saved opens again whole and is drawn.
        if (const std::optional<QString> why = DesignLimits::impossiblePagesReason(document))
            return fail(QStringLiteral("design limits"), *why);
        for (const auto& panel : card.panels) {
            for (const Site& site : panel.sites) {
                if (const QString why = DesignLimits::impossibleSiteReason(site); !why.isEmpty())
                    return fail(QStringLiteral("design limits"), QStringLiteral("site %1: its %2").arg(site.id(), why));
            }
        }
        // Every site within sane bounds; a text the step typed or formatted
        // within its page, as turned there.
        for (const auto& panel : card.panels) {
            const double w = panel.layoutWidth;
            const double h = panel.layoutHeight;
            for (const Site& site : panel.sites) {
                const auto& p = site.placement;
                const bool finite = std::isfinite(p.pivot.x) && std::isfinite(p.pivot.y) && std::isfinite(p.length)
                                    && std::isfinite(p.breadth) && std::isfinite(p.baselineAngle);
                // The test for finite numbers comes first, because a value that is no number would
                // slip through every comparison after it. The limits are wide: 20 times the page's
                // longer side in size and 10 times the page's width or height from its middle.
                if (!finite || p.length <= 0 || p.breadth <= 0 || p.length > 20 * std::max(w, h)
                    || p.breadth > 20 * std::max(w, h) || std::abs(p.pivot.x) > 10 * w || std::abs(p.pivot.y) > 10 * h)
                    return fail(QStringLiteral("bounds"), QStringLiteral("site %1 at %2, %3 of %4 x %5")
                                                              .arg(site.id())
                                                              .arg(p.pivot.x)
                                                              .arg(p.pivot.y)
                                                              .arg(p.length)
                                                              .arg(p.breadth));
                if (site.type == textType && site.siteUUID && site.siteUUID == m_typed) {
                    const double slack = 0.02 * inch;
                    // Half the width and height of the upright box around the turned text. A text
                    // of 4 x 1 inches turned by a quarter has a cosine of 0 and a sine of 1, so it
                    // takes 1 inch across and 4 down, and its pivot must be 2 inches from the
                    // upper and lower edges.
                    const double c = std::abs(std::cos(p.baselineAngle));
                    const double s = std::abs(std::sin(p.baselineAngle));
                    if (std::abs(p.pivot.x) + (p.length * c + p.breadth * s) / 2 > w / 2 + slack
                        || std::abs(p.pivot.y) + (p.length * s + p.breadth * c) / 2 > h / 2 + slack)
                        return fail(QStringLiteral("typed text within its page"),
                                    QStringLiteral("text %1 of %2 x %3 in turned %8 at %4, %5 in on a page of %6 x %7 in")
                                        .arg(site.id())
                                        .arg(p.length / inch)
                                        .arg(p.breadth / inch)
                                        .arg(p.pivot.x / inch)
                                        .arg(p.pivot.y / inch)
                                        .arg(w / inch)
                                        .arg(h / inch)
                                        .arg(p.baselineAngle));
                }
            }
        }
        // No picture stored twice (a design may hold one picture under
        // several ids as it was made; the session adds no such copy).
        if (storedTwice(storedPictures(document, false), m_picturesAtStart))
            return fail(QStringLiteral("pictures"), QStringLiteral("a picture is stored twice"));
        // The site moved is where the numbers of the move put it.
        if (m_movedTo) {
            for (const Site& site : sites(*m_edited)) {
                if (site.siteUUID != m_movedTo->first)
                    continue;
                const QPointF at(site.placement.pivot.x, site.placement.pivot.y);
                if (std::abs(at.x() - m_movedTo->second.x()) > 1e-6 || std::abs(at.y() - m_movedTo->second.y()) > 1e-6)
                    return fail(QStringLiteral("moved where asked"), QStringLiteral("site %1 at %2, %3, not %4, %5")
                                                                         .arg(site.id())
                                                                         .arg(at.x())
                                                                         .arg(at.y())
                                                                         .arg(m_movedTo->second.x())
                                                                         .arg(m_movedTo->second.y()));
            }
        }
        if (m_expect) {
            // Looks on all pages, since a frame's photo may have been edited on a page that is not
            // shown. An object that is not found raises no failure here.
            for (const auto& panel : card.panels) {
                for (const Site& site : panel.sites) {
                    if (site.siteUUID != m_expect->first)
                        continue;
                    if (const QString wrong = m_expect->second(site); !wrong.isEmpty())
                        return fail(QStringLiteral("edited as asked"), QStringLiteral("site %1: %2").arg(site.id(), wrong));
                }
            }
        }
        if (m_turnedTo) {
            for (const Site& site : sites(*m_edited)) {
                if (site.siteUUID == m_turnedTo->first && std::abs(site.placement.baselineAngle - m_turnedTo->second) > 1e-9)
                    return fail(QStringLiteral("turned as asked"), QStringLiteral("site %1 turned %2, not %3")
                                                                       .arg(site.id())
                                                                       .arg(site.placement.baselineAngle)
                                                                       .arg(m_turnedTo->second));
            }
        }
        // Every text laid out in its lines holds every character of its
        // stored string but the spaces where it wraps, in order.
        for (const Site& site : sites(*m_edited)) {
            if (site.type != textType || !site.keyedData)
                continue;
            // The box's length in points, the unit the text is wrapped in. A box of 2 inches wraps
            // at 144 points.
            const double width = site.placement.length / inch * 72.0;
            QString laidOut;
            for (const RichText& line : enumerateAttributedSubstrings(wrapAttributedText(*site.keyedData, width)))
                laidOut += line.plainText();
            const QString stored = site.keyedData->plainText();
            // Wrapping drops spaces at line ends and the stored text has line breaks of its own,
            // so white space is taken out of both sides. What is left must match character for
            // character.
            const auto bare = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
            if (bare(laidOut) != bare(stored))
                return fail(QStringLiteral("text laid out"), QStringLiteral("text %1 of \"%2\" laid out as \"%3\"")
                                                                 .arg(site.id(), stored.left(80), laidOut.left(80)));
        }
        // The document holds each picture's bytes once and takes in no
        // picture that none of its objects draws.
        if (const QString amiss = picturesStoredAmiss(documentPictures(document), m_picturesHeldAtStart, m_picturesHeld);
            !amiss.isEmpty())
            return fail(QStringLiteral("pictures"), amiss);
        // Saved and read again: the same document.
        const QString saved = m_folder + QStringLiteral("/session.qmrf");
        // Every check writes the same file again. The later checks read it, and so does the tool's
        // render at the end of the session.
        if (const auto error = handler().saveAs(saved, m_edited->wrapper().get()))
            return fail(QStringLiteral("save"), QStringLiteral("not saved"));
        QFile file(saved);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("save"), QStringLiteral("not written"));
        const QByteArray bytes = file.readAll();
        // Read apart from the document's own reader, field by field.
        if (const auto wrong = savedDisagreement(bytes, document))
            return fail(QStringLiteral("saved fields"), QString::fromStdString(*wrong));
        // Each picture's bytes stored once, and nothing stored that no object draws.
        if (const std::optional<SavedPictures> pictures = savedPictures(bytes)) {
            const QString amiss = picturesStoredAmiss(*pictures, m_picturesOpened, m_picturesSaved);
            // Updated before the failure is returned. If the failure is a known one and the
            // session goes on, the next save is still compared with this one and not with an older
            // one.
            m_picturesSaved = *pictures;
            if (!amiss.isEmpty())
                return fail(QStringLiteral("pictures in the file"), amiss);
        }
        auto read = QMRFFile::parse(bytes);
        if (!read)
            return fail(QStringLiteral("save and reopen"), QStringLiteral("the saved file does not read"));
        // The file keeps how the design is arranged: the stacking order the
        // page draws in, every site of it, as a plain XML reader finds it
        // saved, and as the document's reader reads it back; the rest is the
        // document itself.
        const std::optional<QStringList> savedOrder = savedStackingOrder(bytes);
        // Either both readers find an arrangement or neither does, and if both do, their orders
        // must be the same.
        if (savedOrder.has_value() != read->zedocument.arrangement.has_value()
            || (savedOrder && *savedOrder != read->zedocument.arrangement->order))
            return fail(QStringLiteral("save and reopen"),
                        QStringLiteral("the stacking order read back is not the one saved: %1 | %2")
                            .arg(savedOrder ? savedOrder->join(QLatin1Char(' ')) : QStringLiteral("none"),
                                 read->zedocument.arrangement ? read->zedocument.arrangement->order.join(QLatin1Char(' '))
                                                              : QStringLiteral("none")));
        if (const std::optional<QStringList>& kept = savedOrder) {
            // The order drawn may still name sites that are gone; the file keeps those present.
            QSet<QString> present;
            for (const auto& panel : document.zedocument.greetingCard.panels) {
                for (const auto& site : panel.sites)
                    present.insert(site.id());
            }
            QStringList drawnOrder = m_edited->pageSource().stackingOrder();
            // Ids of objects that are gone are taken out while the order of the rest stays, so the
            // two lists can be compared as they are.
            drawnOrder.removeIf([&present](const QString& id) { return !present.contains(id); });
            if (*kept != drawnOrder)
                return fail(QStringLiteral("save and reopen"),
                            QStringLiteral("the stacking order saved is not the one drawn: %1 | %2")
                                .arg(kept->join(QLatin1Char(' ')), drawnOrder.join(QLatin1Char(' '))));
        }
        // The arrangement has been compared above and belongs to the file, so it is taken out
        // before the dumps; otherwise it would count as a difference.
        read.value().zedocument.arrangement.reset();
        if (const QByteArray before = dump(document), after = dump(*read); before != after)
            return fail(QStringLiteral("save and reopen"),
                        QStringLiteral("the design read back differs, %1")
                            .arg(QString::fromStdString(firstDifference(before, after))));
        // The canvas draws what the page source draws (the page, without
        // the frames of a selection).
        selection().deselectAll();
        QString notDrawn;
        QList<QRect> marks;
        const QImage shown = drawn(*m_scene, m_edited->handler(), &notDrawn, &marks);
        if (shown.isNull())
            return fail(QStringLiteral("canvas"), notDrawn);
        const QImage page = m_edited->pages(SiteArtwork::Download::never)(this->page(*m_edited), 36);
        // From here on a saved file exists that toolRenders can use.
        m_checked = true;
        // A mark that the canvas shows on texts with more to read is not in the rendered page, so
        // those places are painted over first. Up to 1 percent of the pixels may then differ.
        const double share = differingShare(unmarked(shown, marks, page), page);
        if (share > 0.01) {
            // When this variable names a folder, both pictures and the saved file are put there,
            // so that the difference can be looked at.
            if (const QString shots = qEnvironmentVariable("QUILLORY_EQUIVALENCE_SHOTS"); !shots.isEmpty()) {
                shown.save(shots + QStringLiteral("/session-step%1-canvas.png").arg(m_step + 1));
                page.save(shots + QStringLiteral("/session-step%1-render.png").arg(m_step + 1));
                QFile::copy(saved, shots + QStringLiteral("/session-step%1.qmrf").arg(m_step + 1));
            }
        }
        if (share > 0.01)
            return fail(QStringLiteral("canvas and render"),
                        QStringLiteral("%1 % of the pixels differ").arg(share * 100, 0, 'f', 2));
        // A design arranged or grouped, saved and opened again: its canvas
        // draws what it drew before the save, stacked as it was, and the
        // same objects are grouped together.
        if (m_arranged)
            return reopenedAsArranged(saved, shown);
        return std::nullopt;
    }

    // The groups of `document`, each the objects of it still there (two or more).
    static QSet<QSet<QString>> groupsOf(EditorDocument& document)
    {
        QSet<QString> present;
        for (const auto& panel : document.handler().qmrfFile()->zedocument.greetingCard.panels) {
            for (const Site& site : panel.sites)
                present.insert(site.id());
        }
        // A set of sets, so that groups are compared by their members alone. Neither the order of
        // the groups nor the ids they are kept under can make two equal designs differ.
        QSet<QSet<QString>> groups;
        for (const QSet<QString>& members : document.wrapper()->selectionManager().siteGroups()) {
            const QSet<QString> there = QSet<QString>(members).intersect(present);
            // Objects may have been deleted from a group that still lists them. A group of which
            // one object is left holds nothing together and is not counted.
            if (there.size() >= 2)
                groups.insert(there);
        }
        return groups;
    }

    std::optional<SessionFailure> reopenedAsArranged(const QString& saved, const QImage& before)
    {
        QWindow window;
        const std::unique_ptr<EditorDocument> opened = open(saved, &window);
        if (!opened)
            return fail(QStringLiteral("arranged and reopened"), QStringLiteral("the saved session does not open"));
        // Compared before anything is drawn, as a lost group does not show in the picture.
        if (groupsOf(*opened) != groupsOf(*m_edited))
            return fail(QStringLiteral("arranged and reopened"), QStringLiteral("the groups differ after a reopen"));
        makeKey(&window);
        QImage after;
        QString notDrawn;
        {
            // The second canvas lives in a block of its own, so it is gone before the edited
            // window is made key again and before its document is closed.
            CanvasScene scene(opened->wrapper(), m_center, opened->pageSource());
            scene.setZoom(0.5);
            scene.setSelectedPage(page(*opened));
            after = drawn(scene, opened->handler(), &notDrawn);
        }
        makeKey(&m_editedWindow);
        if (after.isNull())
            return fail(QStringLiteral("arranged and reopened"), notDrawn);
        // One canvas drawing the same page twice: only what a reopen lost differs.
        if (const double share = differingShare(before, after); share > 0.0005) {
            if (const QString shots = qEnvironmentVariable("QUILLORY_EQUIVALENCE_SHOTS"); !shots.isEmpty()) {
                before.save(shots + QStringLiteral("/session-step%1-before-save.png").arg(m_step + 1));
                after.save(shots + QStringLiteral("/session-step%1-reopened.png").arg(m_step + 1));
            }
            return fail(QStringLiteral("arranged and reopened"),
                        QStringLiteral("%1 % of the pixels differ from the canvas before the save").arg(share * 100, 0, 'f', 2));
        }
        return std::nullopt;
    }

    QImage drawn(CanvasScene& scene, const QMRFFileHandler& handler, QString* why, QList<QRect>* marks = nullptr)
    {
        QImage shown = drawnCanvas(scene, handler, why);
        // The marks are worked out after the drawing, when the canvas is built, and for the size
        // of the picture itself. Callers that compare two canvases do not ask for them.
        if (marks && !shown.isNull())
            *marks = moreTextMarks(scene, shown.size());
        return shown;
    }


    // At the end, the tool's render of the saved session draws what a
    // window's canvas draws of the same file opened. (Its stacking order is
    // the one an opened document starts with: the order the user arranged
    // is not kept in the file.)
    std::optional<SessionFailure> toolRenders()
    {
        // Without a checked step no file was saved, as in a session with no steps, and there is
        // nothing to render.
        if (!m_checked)
            return std::nullopt;
        QTemporaryDir home;
        const QString saved = m_folder + QStringLiteral("/session.qmrf");
        const QString png = m_folder + QStringLiteral("/session.png");
        ToolRunOptions options;
        // The tool is given this process's folders for data, settings and cache, so that it finds
        // the same library of pictures as the documents here.
        options.environment = [](QProcessEnvironment& env) {
            for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
                env.insert(QLatin1String(name), qEnvironmentVariable(name));
        };
        // (A calendar is told by its folder: saved here, the session is none.)
        const ToolRun run = runQmrfTool(home, {"render", saved, png, "--page", QString::number(page(*m_edited)), "--dpi", "36"}, options);
        if (run.exitCode != 0)
            return fail(QStringLiteral("the tool's render"), QStringLiteral("render failed: %1").arg(run.err));
        QWindow window;
        const std::unique_ptr<EditorDocument> opened = open(saved, &window);
        if (!opened)
            return fail(QStringLiteral("the tool's render"), QStringLiteral("the saved session does not open"));
        makeKey(&window);
        QImage shown;
        QString notDrawn;
        QList<QRect> marks;
        {
            CanvasScene scene(opened->wrapper(), m_center, opened->pageSource());
            scene.setZoom(0.5);
            scene.setSelectedPage(page(*opened));
            shown = drawn(scene, opened->handler(), &notDrawn, &marks);
        }
        if (shown.isNull())
            return fail(QStringLiteral("the tool's render"), QStringLiteral("the opened session's canvas: %1").arg(notDrawn));
        // The canvas at zoom 0.5 and the tool at 36 dots an inch must give pictures of the same
        // size; unmarked() leaves the marks in place when they do not.
        const QImage rendered(png);
        const double share = differingShare(unmarked(shown, marks, rendered), rendered);
        if (share <= 0.01)
            return std::nullopt;
        if (const QString shots = qEnvironmentVariable("QUILLORY_EQUIVALENCE_SHOTS"); !shots.isEmpty()) {
            shown.save(shots + QStringLiteral("/session-end-canvas.png"));
            QFile::copy(png, shots + QStringLiteral("/session-end-tool.png"));
            QFile::copy(saved, shots + QStringLiteral("/session-end.qmrf"));
        }
        const std::optional<SessionFailure> failure =
            fail(QStringLiteral("the tool's render"),
                 QStringLiteral("%1 % of the pixels differ from the canvas").arg(share * 100, 0, 'f', 2));
        // This failure comes after the loop over the steps, so the list of known faults has to be
        // asked again here.
        if (const KnownDisagreement* known = knownFor(m_design, "session, the tool's render")) {
            std::printf("known disagreement (%s): %s\n", known->fault, qPrintable(failure->line()));
            return std::nullopt;
        }
        return failure;
    }

    // Holds the settings and what the session writes: its saved design, the spoiled file, the
    // exported pages and the tool's picture. A second session in the same folder writes over them.
    QString m_folder;
    QString m_design;
    // Declared before the services that are handed its address, so it is destroyed after them.
    NotificationCenter m_center;
    std::unique_ptr<SettingsStore> m_settings;
    QWindow m_editedWindow;
    QWindow m_otherWindow;
    QWindow m_sourceWindow;
    // Points at a window it does not own. A window made for one block has to be replaced here
    // before the block ends.
    QWindow* m_key = nullptr;
    std::unique_ptr<AppServices> m_root;
    std::unique_ptr<EditorDocument> m_edited;
    std::unique_ptr<EditorDocument> m_other;
    std::unique_ptr<EditorDocument> m_source;
    std::unique_ptr<CanvasScene> m_scene;
    // The text the step typed or formatted, if it did.
    std::optional<QString> m_typed;
    // The site the step moved and where it must be.
    std::optional<std::pair<QString, QPointF>> m_movedTo;
    // The site the step turned and its angle.
    std::optional<std::pair<QString, double>> m_turnedTo;
    // The site the step edited, and what is wrong with it (nothing: empty).
    std::optional<std::pair<QString, std::function<QString(const Site&)>>> m_expect;
    // As the step gave it, which may be more than the number of pages; page() reduces it for the
    // document in question.
    int m_page = 0;
    // The document at each point of its undo history the session passed.
    QHash<int, QByteArray> m_history;
    // The larger count of the edited design and the source design, for each picture they store.
    QHash<QByteArray, int> m_picturesAtStart;
    // The pictures of the design's file as opened, and as saved at the last check.
    SavedPictures m_picturesOpened;
    SavedPictures m_picturesSaved;
    // The pictures the document holds: when opened, and before the step.
    SavedPictures m_picturesHeldAtStart;
    SavedPictures m_picturesHeld;
    bool m_arranged = false; // the step arranged or grouped objects
    bool m_checked = false; // a step was checked, so the session was saved
    // The number of objects the next paste should add. Zero means there is nothing to paste, and
    // the paste steps then do nothing.
    qsizetype m_copied = 0;
    std::optional<qsizetype> m_pastedExpected;
    // The last copy made in the edited design, the copies pasted already, and
    // how far the step's first paste of a copy moved it.
    struct Copy {
        // The ids of the copied objects, sorted and joined, which tells a copy that was pasted
        // before from a new one.
        QString key;
        QPointF middle;
        double size = 0;
        QRectF reach;
        QList<Placement> placements;
    };
    std::optional<Copy> m_lastCopy;
    // Keys of copies whose first paste has been looked at. Copying the same objects again does not
    // make them new, since pastes go on from where the last one landed.
    QSet<QString> m_pastedCopies;
    std::optional<QPointF> m_pasteMoved;
    // Set by a paste and reported by the next check, for what the expected number of objects on
    // the edited page cannot show.
    QString m_lost;
    // What a step found wrong as it was carried out (typing, a paste into
    // another page, a file of impossible numbers, a print), told by the check.
    QString m_wrongStep;
    // Where the arrow keys must have put each object they moved.
    QHash<QString, QPointF> m_nudged;
    // The design with a page of another size that pastes go into.
    QWindow m_sizedWindow;
    std::unique_ptr<EditorDocument> m_sized;
    // The month and locale a calendar was last shown in.
    std::optional<std::pair<QDate, QLocale>> m_calendar;
    int m_step = 0;
};

} // namespace


QImage drawnCanvas(CanvasScene& scene, const QMRFFileHandler& handler, QString* why)
{
    // The canvas begins its build again on the next turn of the event loop.
    QCoreApplication::processEvents();
    // The turn of the event loop above has to come first, as before it the scene may not yet say
    // that it is building. On a failure the reason is written through why, which must not be null,
    // and an empty image is returned.
    if (!waitUntil([&] { return !scene.isBuilding() && !scene.hasPendingArtwork(); })) {
        *why = QStringLiteral("the page is not built");
        return {};
    }
    // At the page's own scale, as the window shows it at this zoom: the
    // image's last row and column hold what is left of the page.
    QImage shown(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        shown.fill(Qt::white);
        QPainter painter(&shown);
        scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
    };
    // This first painting is what makes the scene ask for its pictures; its result is thrown away
    // when the second one fills the image with white again.
    paint();
    // PDF artwork is rendered, and a raster picture decoded at the size
    // drawn, off the main thread once the paint above asked for it.
    if (!waitUntil([&] { return !scene.hasPendingArtwork() && !handler.hasBackgroundWork(); })) {
        *why = QStringLiteral("pictures not drawn");
        return {};
    }
    paint();
    return shown;
}

// The mark is a square of 11 pixels in the box's bottom right corner (or
// the box, when smaller), with a pixel around it of smoothing.
QList<QRect> moreTextMarks(const CanvasScene& scene, QSize size)
{
    // Moves the scene's corner to zero and then scales it to the image, so that an object's place
    // can be told in pixels. Qt applies the left factor of such a product first, which the longer
    // product below relies on as well.
    const QTransform toImage = QTransform::fromTranslate(-scene.sceneRect().x(), -scene.sceneRect().y())
                               * QTransform::fromScale(size.width() / scene.sceneRect().width(),
                                                       size.height() / scene.sceneRect().height());
    QList<QRect> marks;
    for (const QGraphicsItem* item : scene.items()) {
        const auto* site = dynamic_cast<const SiteItem*>(item);
        if (!site || !site->isVisible() || site->site().siteType() != QMRFFile::GreetingCard::Panel::Site::SiteType::text)
            continue;
        const SiteGeometry& geometry = site->geometry();
        const RenderingContainer container = geometry.container();
        const QRectF box = container.contentBox(geometry.effectiveSize());
        const double pointScale = geometry.page().pointScale;
        // Texts that show all they hold have no mark. The box is divided by the point scale to
        // measure the fit in points, and a scale of zero or less is left out before the division.
        if (!(pointScale > 0) || !textSiteFit(site->site(), box.size() / pointScale).holdsMore())
            continue;
        const QTransform toPixels = container.toCanvas() * site->sceneTransform() * toImage;
        // The root of the determinant is the scale of a length, whatever the turn. At a scale of
        // 0.5 the mark's side is 22 units in the box, which are 11 pixels in the image; a box
        // smaller than that gives its own shorter side.
        const double scale = std::sqrt(std::abs(toPixels.determinant()));
        const double side = std::min({scale > 0 ? 11.0 / scale : box.width(), box.width(), box.height()});
        const QRectF mark(box.right() - side, box.bottom() - side, side, side);
        marks << toPixels.mapRect(mark).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    return marks;
}

QImage unmarked(QImage canvas, const QList<QRect>& marks, const QImage& page)
{
    // The places can be copied one to one just when both pictures have the same size. Otherwise
    // the canvas goes back as it came, and the comparison has to deal with the difference.
    if (marks.isEmpty() || page.size() != canvas.size())
        return canvas;
    const QImage same = page.convertToFormat(canvas.format());
    QPainter painter(&canvas);
    // Pixels are replaced and not blended, so that nothing of the mark shows through where the
    // page has transparent pixels. The canvas was passed by value, so the caller's picture keeps
    // its marks.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& mark : marks)
        painter.drawImage(mark, same, mark);
    return canvas;
}

std::optional<SessionFailure> runSession(const QString& design, const QStringList& steps, const QString& folder)
{
    // The sample content is copied into the library before a document is opened, as the designs
    // may need it. Failures from before the first step are given step -1, which tells them from
    // the failure of a step.
    const std::optional<QString> library = BackupService::backupFolderURL();
    if (!library || !copySampleContent(*library))
        return SessionFailure{-1, QStringLiteral("setup"), QStringLiteral("no library folder")};
    Session session(design, folder);
    if (!session.ready())
        return SessionFailure{-1, QStringLiteral("setup"), QStringLiteral("%1 does not open").arg(design)};
    return session.run(steps);
}

// Works on any test of a list of steps, which is passed in and returns the place where the list
// fails again, or nothing if it does not fail the same way.
QStringList shrunkSteps(const QStringList& steps, qsizetype failingStep,
                        const std::function<std::optional<qsizetype>(const QStringList&)>& failsAgainAt)
{
    // Everything after the failing step is left out at once; then runs of
    // steps, halving the run's length, as long as the same check fails.
    QStringList shortest = steps.mid(0, failingStep + 1);
    // A failure at step index 5 leaves six steps, and runs of 3 and then of 1 are tried. The last
    // round takes out single steps; after it the half of 1 is 0 and the loop ends. A failing step
    // of -1 leaves no steps at all.
    for (qsizetype chunk = std::max<qsizetype>(1, shortest.size() / 2); chunk >= 1; chunk /= 2) {
        for (qsizetype start = 0; start + chunk <= shortest.size();) {
            QStringList tried = shortest;
            tried.remove(start, chunk);
            if (const std::optional<qsizetype> again = failsAgainAt(tried)) {
                // When the shorter list still fails, it is also cut after the place where it
                // failed now. The start stays where it is, because the steps behind the removed
                // run have moved up to it.
                shortest = tried.mid(0, *again + 1);
            } else {
                start += chunk;
            }
        }
    }
    return shortest;
}

QStringList shrinkSession(const QString& design, const QStringList& steps, const QString& folder,
                          const SessionFailure& failure)
{
    return shrunkSteps(steps, failure.step, [&](const QStringList& tried) -> std::optional<qsizetype> {
        // Each try plays the shorter list from the beginning with freshly opened documents, so
        // nothing of an earlier try is left in them. The check's name must be the same while the
        // detail may differ, so the shortening cannot drift to another fault.
        const std::optional<SessionFailure> again = runSession(design, tried, folder);
        if (again && again->check == failure.check)
            return again->step;
        return std::nullopt;
    });
}

QString sessionText(const QString& design, const QStringList& steps)
{
    // The design stands on the first line and a step on each line after it, the form readSession
    // takes back. Both parts are filled in by one call, so a percent sign in the design's path is
    // not taken for a place to fill.
    return QStringLiteral("design %1\n%2\n").arg(design, steps.join(u'\n'));
}

bool readSession(const QString& text, QString* design, QStringList* steps)
{
    // Empty lines and lines starting with "#" are passed over, so a kept session can carry notes.
    // Without a design on the first line that remains, it returns false and has changed neither
    // output. The rest of that line is the path, spaces included, as "design " takes up the first
    // 7 characters.
    QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    while (!lines.isEmpty() && lines.first().startsWith(u'#'))
        lines.removeFirst();
    if (lines.isEmpty() || !lines.first().startsWith(QStringLiteral("design ")))
        return false;
    *design = lines.takeFirst().mid(7);
    steps->clear();
    for (const QString& line : std::as_const(lines)) {
        if (!line.startsWith(u'#'))
            *steps << line;
    }
    return true;
}

} // namespace equivalence
