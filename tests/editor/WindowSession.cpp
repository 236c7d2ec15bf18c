/*
 * Plays scripted user sessions in two editor windows that hold copies of one design and checks the
 * documents after each step. A step is a line of text, a window letter followed by a verb and its
 * arguments, so the generator and the code that applies the steps must agree on the words. The
 * windows share one set of services, menus and dialogs, which is why the window acted in is made
 * key before a step and both are settled before anything is compared. The checks are that the
 * other document stays as it was, that an edit undoes and redoes to the same bytes, and, every few
 * steps, that the canvas matches the rendered page. A failure carries the index of its step, from
 * which a failing session can be shortened by replaying it.
 */
#include "WindowSession.h"

#include "EditSession.h"
#include "EquivalenceSupport.h"
#include "WaitFor.h"

#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "canvas/CanvasScene.h"
#include "canvas/SiteItem.h"
#include "canvas/SiteRequests.h"
#include "canvas/SiteToolbarRequests.h"
#include "canvas/TextEditing.h"
#include "canvas/TextEditorItem.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorFileDialogs.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "editor/FrameFormattingToolbar.h"
#include "editor/SiteToolbarOverlay.h"
#include "editor/TextFormattingToolbar.h"
#include "library/BackupService.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <random>

namespace windowsessions {

using equivalence::SessionFailure;

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;
using testwait::waitFor;

// Values of a site's type field by which nthOfKind finds the objects a toolbar step can open.
constexpr qint64 textType = 8;
constexpr qint64 frameType = 2560;
// The canvas is held against the page drawn from the document every few steps.
constexpr int canvasEvery = 4;

// The menu items a session chooses, the Edit menu's most often.
const QStringList menuItems = {
    QStringLiteral("Undo"), QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"),
    QStringLiteral("Copy"), QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Paste"),
    QStringLiteral("Select All"), QStringLiteral("Deselect All"), QStringLiteral("Bring to Front"),
    QStringLiteral("Send to Back"), QStringLiteral("Bring Forward"), QStringLiteral("Send Backward"),
    QStringLiteral("Group"), QStringLiteral("Ungroup"), QStringLiteral("Move to Horizontal Center"),
    QStringLiteral("Move to Vertical Center"), QStringLiteral("Bold"), QStringLiteral("Italic"),
    QStringLiteral("Bigger"), QStringLiteral("Smaller"), QStringLiteral("Arc Up"), QStringLiteral("Arc Down"),
    QStringLiteral("Remove Arc"),
};
const QStringList arrows = {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("up"),
                            QStringLiteral("down")};
// One of these holds a space on purpose: "a type Now then" is split into four words, and apply
// joins the last two again before typing them.
const QStringList words = {QStringLiteral("Hi"), QStringLiteral("party"), QStringLiteral("Now then"),
                           QStringLiteral("x")};
// The style buttons, then the alignment's segments.
const QStringList textStyles = {QStringLiteral("Bold"), QStringLiteral("Italic"), QStringLiteral("Underline"),
                                QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right"),
                                QStringLiteral("Justified")};
// Each name here needs an entry in frameAction, which turns a name it does not know into nudgeUp
// without complaint.
const QStringList frameButtons = {QStringLiteral("nudgeUp"),   QStringLiteral("nudgeLeft"),
                                  QStringLiteral("nudgeRight"), QStringLiteral("nudgeDown"),
                                  QStringLiteral("zoomIn"),    QStringLiteral("zoomOut"),
                                  QStringLiteral("rotateLeft10"), QStringLiteral("rotateRight1")};

// Any name other than left, right or up counts as down.
Qt::Key arrowKey(const QString& name)
{
    return name == u"left" ? Qt::Key_Left : name == u"right" ? Qt::Key_Right : name == u"up" ? Qt::Key_Up : Qt::Key_Down;
}

FrameToolbarButton::Action frameAction(const QString& name)
{
    using A = FrameToolbarButton::Action;
    static const QHash<QString, A> actions{
        {QStringLiteral("nudgeUp"), A::nudgeUp},       {QStringLiteral("nudgeLeft"), A::nudgeLeft},
        {QStringLiteral("nudgeRight"), A::nudgeRight}, {QStringLiteral("nudgeDown"), A::nudgeDown},
        {QStringLiteral("zoomIn"), A::zoomIn},         {QStringLiteral("zoomOut"), A::zoomOut},
        {QStringLiteral("rotateLeft10"), A::rotateLeft10}, {QStringLiteral("rotateRight1"), A::rotateRight1},
    };
    return actions.value(name, A::nudgeUp);
}

// Save As answered with the file the session names; nothing else is asked.
class SessionDialogs : public EditorFileDialogs {
public:
    std::optional<QString> chooseSaveFile(QWidget*, const QString&, const QString&, const QString&, const QString&,
                                          const QString&) override
    {
        return answer;
    }
    bool confirmReplace(QWidget*, const QString&, const QString&) override { return true; }
    bool confirmRevert(QWidget*, const QString&) override { return false; }
    bool confirmSaveOverChangedFile(QWidget*, const QString&) override { return true; }
    // Set by save just before it triggers Save As. One object serves both windows, so the name has
    // to be replaced for each of them.
    std::optional<QString> answer;
};

// What of a window's document a step must leave alone when it acts in the other.
struct Untouched {
    QByteArray bytes;
    int index = 0;
    // The texts are kept beside the index because undoing one step and pushing another brings the
    // index back, say from 3 to 2 to 3, with a different step at the end.
    QStringList commands;
    bool modified = false;
};

// Holds the services and both windows for one run. Throughout, w is 0 for window "a" and 1 for
// window "b", and it indexes the windows as well as the per-window arrays. A Session must pass
// ready() before run(), since the accessors use both windows unchecked.
class Session {
public:
    Session(const QString& design, const QString& folder) : m_folder(folder)
    {
        m_settings = std::make_unique<SettingsStore>(folder + QStringLiteral("/settings.conf"));
        AppServices::Options options;
        options.center = &m_center;
        options.settings = m_settings.get();
        // Replaces the beep with nothing, so a long run of refused keys stays silent.
        options.beep = [] {};
        // Reads m_key at the time of the call, so it gives the window that activate set last, or
        // null once that window is gone.
        options.panelEnvironment.keyWindow = [this] { return m_key.data(); };
        options.panelEnvironment.toolbarOf = &EditorWindowController::toolbarOf;
        m_root = std::make_unique<AppServices>(std::move(options));
        m_windowManager = std::make_unique<WindowManager>(m_center);
        m_editors = std::make_unique<EditorWindowManager>(*m_root, *m_windowManager);
        m_editors->setFileDialogs(&m_dialogs);
        // Two copies of the one design, as two documents made from it are.
        for (const char* name : {"a", "b"}) {
            const QString copy = folder + QStringLiteral("/%1.qmrf").arg(QLatin1String(name));
            // QFile::copy does not overwrite, and shrinkSession plays many sessions in the same
            // folder, so the copy of an earlier run has to go first.
            QFile::remove(copy);
            if (!QFile::copy(equivalence::sampleRoot() + u'/' + design, copy))
                continue;
            // QFile::copy carries the source's permissions over; a read-only sample would
            // otherwise give a copy that cannot be written.
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
            EditorWindowController* window = m_editors->openEditor(copy, nullptr, false);
            if (!window)
                continue;
            window->resize(1000, 800);
            window->show();
            // Lets the work that opening started finish before the next window is opened and
            // before the first snapshot is taken.
            window->document().settle(true);
            m_windows << window;
        }
    }

    ~Session()
    {
        // Message boxes still open are top-level widgets and are deleted before the editors. The
        // list is a copy, so deleting while looping does not disturb the iteration.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                delete widget;
        }
        // The editors go first, while the dialogs, services and window manager they were given
        // still exist. Left to the member order, m_dialogs would be destroyed before m_editors, as
        // it is declared after it.
        m_editors.reset();
        // Windows handed to deleteLater would otherwise wait for an event loop and outlive the
        // services reset below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_windowManager.reset();
        m_root.reset();
    }

    // The size is tested before the indexing. A window can also have gone after it opened, in
    // which case its QPointer is null.
    bool ready() const { return m_windows.size() == 2 && m_windows[0] && m_windows[1]; }

    // For each step this takes snapshots, activates the window, applies the step, settles and
    // compares. The first failure ends the run; without one the result is nullopt.
    std::optional<SessionFailure> run(const QStringList& steps)
    {
        settle();
        // The opening state goes into the history under the current index, so that the first edit
        // already has a state to be undone to.
        for (int w = 0; w < 2; ++w)
            m_history[w][stack(w).index()] = equivalence::dump(file(w));
        for (int i = 0; i < steps.size(); ++i) {
            m_step = i;
            const QStringList words = steps[i].split(u' ', Qt::SkipEmptyParts);
            // A line without both a window and a verb is passed over but keeps its place, so the
            // step numbers still match the script.
            if (words.size() < 2)
                continue;
            const int acted = words[0] == u"b" ? 1 : 0;
            const int other = 1 - acted;
            // All the snapshots are taken before activate, so whatever the change of window itself
            // does to either document is charged to this step.
            const Untouched otherBefore = untouched(other);
            const int indexBefore = stack(acted).index();
            const int countBefore = stack(acted).count();
            activate(acted);
            const int pageBefore = page(acted);
            if (std::optional<SessionFailure> failure = apply(acted, words.mid(1)))
                return failure;
            settle();
            // Another page shown: an Escape on the page left sends no Tab away.
            if (page(acted) != pageBefore)
                m_tabLeaves[acted] = false;
            if (std::optional<SessionFailure> failure = otherLeftAlone(other, otherBefore, QStringLiteral("the step")))
                return failure;
            if (std::optional<SessionFailure> failure = undoneExactly(acted, words.mid(1), indexBefore, countBefore))
                return failure;
            // The same snapshot is used a second time because undoneExactly drives the shared Edit
            // menu, whose items could act on the stack of the wrong window.
            if (std::optional<SessionFailure> failure =
                    otherLeftAlone(other, otherBefore, QStringLiteral("its Undo and Redo")))
                return failure;
            if (m_trace)
                std::printf("%3d %-32s edits %d/%d at %d, selected %lld, typing %d, other %d/%d\n", i + 1,
                            qPrintable(steps[i]), int(stack(acted).index()), int(stack(acted).count()), countBefore,
                            static_cast<long long>(selection(acted).selectedSiteIDs().size()), int(typing(acted)),
                            int(stack(other).index()), int(stack(other).count()));
            // With ten steps the canvas is checked after steps 4, 8 and 10: each multiple of
            // canvasEvery and the last step, and only in the window acted in.
            if ((i + 1) % canvasEvery == 0 || i + 1 == steps.size()) {
                if (std::optional<SessionFailure> failure = canvasShowsDocument(acted))
                    return failure;
            }
        }
        if (m_trace)
            std::printf("%d edits undone and redone, %d canvases checked\n", m_undoChecks, m_canvasChecks);
        return std::nullopt;
    }

private:
    EditorWindowController* window(int w) const { return m_windows[w]; }
    EditorDocument& document(int w) const { return window(w)->document(); }
    QUndoStack& stack(int w) const { return document(w).undoStack(); }
    const QMRFFile& file(int w) const { return *document(w).handler().qmrfFile(); }
    EditorMainContentView& content(int w) const { return window(w)->editorView()->mainContent(); }
    SiteSelectionManager& selection(int w) const { return document(w).wrapper()->selectionManager(); }
    bool typing(int w) const { return content(w).textEditing().session() != nullptr; }
    // The scene's index can be negative, which counts as the first page here.
    int page(int w) const { return std::max(0, content(w).scene().panelIndex()); }
    const ChunkedList<Site>& sites(int w) const
    {
        // The page is held to the last panel, in case the scene still shows an index past the end.
        // The design needs at least one panel.
        const auto& panels = file(w).zedocument.greetingCard.panels;
        return panels[std::min<qsizetype>(page(w), panels.size() - 1)].sites;
    }
    // The id of the `n`-th object of `type` on the window's page, if any.
    std::optional<QString> nthOfKind(int w, const QString& n, qint64 type) const
    {
        // The number wraps round the objects found, so a script fits any page: with three frames,
        // 7 means the one at index 1. Sites without an id are left out, as they could not be
        // selected by it, and a page with no such object gives nullopt.
        QStringList found;
        for (const Site& site : sites(w)) {
            if (site.type == type && site.siteUUID)
                found << *site.siteUUID;
        }
        return found.isEmpty() ? std::nullopt : std::optional(found[n.toInt() % found.size()]);
    }

    std::optional<SessionFailure> fail(const QString& check, const QString& detail) const
    {
        return SessionFailure{m_step, check, detail};
    }

    // The window made key and active with its canvas holding the focus, as a
    // click on it leaves it.
    void activate(int w)
    {
        EditorWindowController* controller = window(w);
        // m_key is set before updateKeyWindow is called, because the services ask for the key
        // window through a callback that reads m_key.
        m_key = controller->windowHandle();
        m_root->editing().panelState().updateKeyWindow(m_key);
        QApplication::setActiveWindow(controller);
        controller->activateWindow();
        EditorCanvasView& view = content(w).canvasView();
        // A toolbar click or a dialog in an earlier step can leave the focus elsewhere, and keys
        // are sent to the focused widget, so the next one would miss the canvas.
        if (!view.hasFocus())
            view.setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }

    // Until what a step set going is done: each document's queued and
    // background work, a save, the canvases' builds, the events posted.
    void settle()
    {
        // Handling an event can post another, hence several rounds. Deferred deletes are asked for
        // by type because processEvents does not deliver them when it is called outside an event
        // loop.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        for (int w = 0; w < 2; ++w) {
            // Both windows are settled, not only the one acted in, since late work in the other
            // would otherwise show up as a change made by a later step.
            document(w).settle(true);
            waitFor([&] { return !document(w).handler().isSaving() && !content(w).scene().isBuilding(); });
        }
        QCoreApplication::processEvents();
    }

    // A key pressed where the keyboard goes: the focused widget of the window.
    std::optional<SessionFailure> key(int w, Qt::Key k, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* focused = QApplication::focusWidget();
        // Without this check a key could land in the other window, and the failure would then be
        // reported as a changed document instead of a lost focus.
        if (!focused || focused->window() != window(w))
            return fail(QStringLiteral("focus"), QStringLiteral("the window acted on has no focused control for a key"));
        QTest::keyClick(focused, k, modifiers);
        return std::nullopt;
    }

    // Refreshes the menus at each lookup, since one set serves both windows and callers go by
    // isEnabled for the window that is key now. An unknown title gives null.
    QAction* menu(const QString& title)
    {
        AppMenus& menus = m_editors->menus();
        menus.refresh();
        return menus.action(title);
    }

    // Carries out one step, given without its window letter. A script is chosen blindly, so a
    // disabled menu item, or a page without the object a toolbar step wants, is not a failure; the
    // step just does nothing.
    std::optional<SessionFailure> apply(int w, const QStringList& step)
    {
        const QString& verb = step[0];
        const QString argument = step.mid(1).join(u' ');
        // The exchange uses up m_tabLeaves, so one Escape excuses one Tab. After "escape", "tab",
        // "tab" with nothing selected, the first Tab may leave the selection empty, but the second
        // has to select something if the page has objects. While a text is typed in, the flag is
        // read but kept.
        if (verb == u"tab" || verb == u"backtab") {
            // Escape with nothing selected lets the next Tab leave the page.
            const bool leaves = typing(w) ? m_tabLeaves[w] : std::exchange(m_tabLeaves[w], false);
            if (auto failure = key(w, Qt::Key_Tab, verb == u"tab" ? Qt::NoModifier : Qt::ShiftModifier))
                return failure;
            // The selection is read only after the key's queued work is done.
            settle();
            if (!leaves && !typing(w) && !sites(w).isEmpty() && selection(w).selectedSiteIDs().isEmpty())
                return fail(QStringLiteral("Tab"), QStringLiteral("Tab on a page of %1 objects selected none").arg(sites(w).size()));
            return std::nullopt;
        }
        // The canvas's own keys (not those of a text typed in) end that, and
        // Escape with nothing selected starts it.
        static const QStringList canvasKeys = {QStringLiteral("arrow"), QStringLiteral("shift-arrow"),
                                               QStringLiteral("return"), QStringLiteral("f2"),
                                               QStringLiteral("type"), QStringLiteral("delete"),
                                               QStringLiteral("escape")};
        // Decided before the key is sent, from the selection the key will meet. An Escape with an
        // object selected clears the flag; a further one, if nothing is selected by then, sets it.
        if (canvasKeys.contains(verb) && !typing(w))
            m_tabLeaves[w] = verb == u"escape" && selection(w).selectedSiteIDs().isEmpty();
        if (verb == u"arrow" || verb == u"shift-arrow")
            return key(w, arrowKey(argument), verb == u"arrow" ? Qt::NoModifier : Qt::ShiftModifier);
        if (verb == u"return")
            return key(w, Qt::Key_Return);
        if (verb == u"f2")
            return key(w, Qt::Key_F2);
        if (verb == u"escape")
            return key(w, Qt::Key_Escape);
        if (verb == u"delete")
            return key(w, Qt::Key_Delete);
        if (verb == u"type") {
            QWidget* focused = QApplication::focusWidget();
            if (!focused || focused->window() != window(w))
                return fail(QStringLiteral("focus"), QStringLiteral("the window acted on has no focused control to type in"));
            QTest::keyClicks(focused, argument);
            return std::nullopt;
        }
        if (verb == u"menu") {
            QAction* action = menu(argument);
            if (!action)
                return fail(QStringLiteral("menu"), QStringLiteral("no menu item \"%1\"").arg(argument));
            // A disabled item is one the user could not choose either, so the step passes without
            // acting.
            if (action->isEnabled())
                action->trigger();
            return std::nullopt;
        }
        if (verb == u"page") {
            const qsizetype pages = file(w).zedocument.greetingCard.panels.size();
            // The page number wraps as well: "page 11" in a design of four panels shows the panel
            // at index 3. Without panels the remainder would be a division by zero.
            if (pages > 0)
                window(w)->editorView()->selectPage(int(step.value(1).toInt() % pages));
            return std::nullopt;
        }
        if (verb == u"save")
            return save(w);
        if (verb == u"text-toolbar" && step.size() == 3)
            return textToolbar(w, step[1], step[2]);
        if (verb == u"frame-toolbar" && step.size() == 3)
            return frameToolbar(w, step[1], step[2]);
        // Unknown verbs and toolbar steps with the wrong number of words end here, so a misspelt
        // script fails instead of passing with nothing tested.
        return fail(QStringLiteral("step"), QStringLiteral("a step not understood"));
    }

    // Save As once to a file of the session's, then Ctrl+S, typing or not;
    // the write runs on a worker and is waited for.
    std::optional<SessionFailure> save(int w)
    {
        const QString target = m_folder + QStringLiteral("/saved-%1.qmrf").arg(w == 0 ? QStringLiteral("a") : QStringLiteral("b"));
        // Save As is done once per window; later save steps go straight to Ctrl+S and write to the
        // same target.
        if (!m_savedAs[w]) {
            m_dialogs.answer = target;
            QAction* saveAs = menu(QStringLiteral("Save As..."));
            if (!saveAs || !saveAs->isEnabled())
                return fail(QStringLiteral("save"), QStringLiteral("File > Save As... is not there to choose"));
            saveAs->trigger();
            // The panel opens on the next turn of the event loop.
            m_savedAs[w] = waitFor([&] { return QFile::exists(target) && !document(w).handler().isSaving(); }, 10000);
            if (!m_savedAs[w])
                return fail(QStringLiteral("save"), QStringLiteral("Save As wrote no file"));
            // The save panel may have taken the focus, and key refuses to send Ctrl+S unless the
            // window's own control has it.
            activate(w);
        }
        if (auto failure = key(w, Qt::Key_S, Qt::ControlModifier))
            return failure;
        if (!waitFor([&] { return !document(w).handler().isSaving(); }))
            return fail(QStringLiteral("save"), QStringLiteral("the save did not finish"));
        QFile saved(target);
        // The file only has to parse; its content is not compared with the document.
        if (!saved.open(QIODevice::ReadOnly) || !QMRFFile::parse(saved.readAll()))
            return fail(QStringLiteral("save"), QStringLiteral("the saved file does not read"));
        return std::nullopt;
    }

    // A text of the page opened for typing (as a double click opens it), all
    // of it selected with the keyboard, and a style button of its floating
    // toolbar clicked; the typing goes on.
    std::optional<SessionFailure> textToolbar(int w, const QString& n, const QString& style)
    {
        const std::optional<QString> id = nthOfKind(w, n, textType);
        // A page without a text has nothing to style, and the step passes.
        if (!id)
            return std::nullopt;
        EditorMainContentView& view = content(w);
        // If this very text is already open for typing, its session is kept, so a style can be
        // applied in the middle of typing. Otherwise the text is selected and opened, provided the
        // scene has an item for it.
        if (!typing(w) || !selection(w).selectedSiteIDs().contains(*id)) {
            SiteItem* item = view.scene().siteItem(*id);
            if (!item)
                return std::nullopt;
            selection(w).selectSite(*id);
            view.textEditing().begin(item);
        }
        // The toolbar is looked up at each use rather than kept, so one replaced during the wait
        // or by the key is not reached through an old pointer.
        const auto toolbar = [&] { return qobject_cast<TextFormattingToolbar*>(view.toolbarOverlay().toolbar(*id)); };
        if (!waitFor([&] { return toolbar() != nullptr; }, 10000))
            return fail(QStringLiteral("text toolbar"), QStringLiteral("no formatting toolbar over the text typed in"));
        if (auto failure = key(w, Qt::Key_A, Qt::ControlModifier))
            return failure;
        const QHash<QString, RichText::Alignment> alignments{{QStringLiteral("Left"), RichText::Alignment::Left},
                                                             {QStringLiteral("Center"), RichText::Alignment::Center},
                                                             {QStringLiteral("Right"), RichText::Alignment::Right},
                                                             {QStringLiteral("Justified"), RichText::Alignment::Justified}};
        // The four names in the table go to the alignment segments and any other to the style
        // buttons. An alignment added to textStyles must be added to the table too, or it is
        // looked up as a style.
        QAbstractButton* button = alignments.contains(style) ? toolbar()->alignmentButton(alignments.value(style))
                                                             : toolbar()->styleButton(style);
        if (!button)
            return fail(QStringLiteral("text toolbar"), QStringLiteral("no %1 button").arg(style));
        QTest::mouseClick(button, Qt::LeftButton);
        return std::nullopt;
    }

    // A photo frame of the page selected and opened (as a double click opens
    // it), and a button of its floating toolbar clicked.
    std::optional<SessionFailure> frameToolbar(int w, const QString& n, const QString& action)
    {
        const std::optional<QString> id = nthOfKind(w, n, frameType);
        if (!id)
            return std::nullopt;
        selection(w).selectSite(*id);
        // Being selected is not enough: the frame also has to be the one being edited.
        // canvasShowsDocument saves and restores this second state separately for the same reason.
        selection(w).setEditingFrameSiteID(*id);
        EditorMainContentView& view = content(w);
        const auto toolbar = [&] { return qobject_cast<FrameFormattingToolbar*>(view.toolbarOverlay().toolbar(*id)); };
        if (!waitFor([&] { return toolbar() != nullptr; }, 10000))
            return fail(QStringLiteral("frame toolbar"), QStringLiteral("no toolbar over the frame opened"));
        QToolButton* button = toolbar()->button(frameAction(action));
        if (!button)
            return fail(QStringLiteral("frame toolbar"), QStringLiteral("no %1 button").arg(action));
        // The click only starts the request. The wait after it outlasts the hold by 50 ms, so the
        // edit lands within this step and is not charged to the next, which may act in the other
        // window.
        QTest::mouseClick(button, Qt::LeftButton);
        // The frame's requests are gathered a moment before they are done.
        QTest::qWait(SiteRequests::frameOperationHoldMs + 50);
        return std::nullopt;
    }

    Untouched untouched(int w) const
    {
        Untouched state;
        // Without the page pictures, which a window draws again a while
        // after its own last change.
        state.bytes = equivalence::dump(file(w));
        state.index = stack(w).index();
        for (int i = 0; i < stack(w).count(); ++i)
            state.commands << stack(w).text(i);
        state.modified = window(w)->isWindowModified();
        return state;
    }

    // Compares the window not acted in with its snapshot, and names in the failure what had acted:
    // the step itself or its Undo and Redo.
    std::optional<SessionFailure> otherLeftAlone(int w, const Untouched& before, const QString& what) const
    {
        const Untouched now = untouched(w);
        const QString name = w == 0 ? QStringLiteral("a") : QStringLiteral("b");
        if (now.bytes != before.bytes)
            return fail(QStringLiteral("other document untouched"),
                        QStringLiteral("%1 changed the document of window %2, %3")
                            .arg(what, name, QString::fromStdString(equivalence::firstDifference(before.bytes, now.bytes))));
        // Compared apart from the bytes, because a step pushed on the wrong stack may leave the
        // document as it was.
        if (now.index != before.index || now.commands != before.commands)
            return fail(QStringLiteral("other document untouched"),
                        QStringLiteral("%1 changed the undo steps of window %2: %3 at %4, now %5 at %6")
                            .arg(what, name, before.commands.join(u'|'))
                            .arg(before.index)
                            .arg(now.commands.join(u'|'))
                            .arg(now.index));
        // Catches, for one, a save that reached the wrong window: that would clear its edited mark
        // and change neither bytes nor steps.
        if (now.modified != before.modified)
            return fail(QStringLiteral("other document untouched"),
                        QStringLiteral("%1 changed whether window %2 shows its document edited").arg(what, name));
        return std::nullopt;
    }

    // An edit of the step undone and redone from the Edit menu gives back the
    // document before and after it (before the typing it ended, when it ended
    // one); a step that was itself Undo or Redo reaches the document as it
    // was at that point of its history.
    std::optional<SessionFailure> undoneExactly(int w, const QStringList& step, int indexBefore, int countBefore)
    {
        QUndoStack& undo = stack(w);
        // Maps an undo index to the document's bytes as the session saw them there. Indexes passed
        // while typing are missing from it, and the search for known below allows for such gaps.
        QHash<int, QByteArray>& history = m_history[w];
        const int index = undo.index();
        const bool undoRedo = step.value(0) == u"menu" && (step.value(1) == u"Undo" || step.value(1) == u"Redo");
        // Index and count are both looked at because a push after an Undo can leave the count
        // alone: from index 4 of 5 it leads to index 5 of 5. An edit merged into the last step
        // changes neither and does not count as pushed.
        const bool pushed = !undoRedo && (index != indexBefore || undo.count() != countBefore);
        // What a new step replaced of the history is gone.
        if (pushed)
            history.removeIf([&](const auto& entry) { return entry.key() > indexBefore; });
        // While a text is typed in, the Edit menu acts on its own typing.
        if (typing(w))
            return std::nullopt;
        const QByteArray after = equivalence::dump(file(w));
        if (undoRedo) {
            // An index not seen before has nothing to be compared with; its bytes are recorded
            // below and checked when a later Undo or Redo returns to it.
            if (history.contains(index) && history.value(index) != after)
                return fail(QStringLiteral("undo and redo"),
                            QStringLiteral("%1 from the Edit menu did not give back the document at that step, %2")
                                .arg(step.value(1), QString::fromStdString(equivalence::firstDifference(history.value(index), after))));
            history[index] = after;
            return std::nullopt;
        }
        // The last point of the history the session saw the document at.
        int known = -1;
        // Finds the highest recorded index not above the one the step started from. If typing took
        // the history from 3 to 4 unrecorded and this step makes it 5, known is 3 and two Undos
        // are needed.
        for (auto it = history.cbegin(); it != history.cend(); ++it) {
            if (it.key() <= std::min(index, indexBefore) && it.key() > known)
                known = it.key();
        }
        // Copied before the next line writes, as that line may replace the entry at the same
        // index.
        const std::optional<QByteArray> before = known >= 0 ? std::optional(history.value(known)) : std::nullopt;
        // Written before the early return, so a merged edit, which changes the document without
        // moving the index, refreshes the bytes kept for that index.
        history[index] = after;
        // No new step (a move merged into the last one, or no edit), or too
        // long a way back.
        if (!pushed || !before || index <= known || index - known > 8)
            return std::nullopt;
        // From here the index is one to eight steps past known, and before holds the bytes seen at
        // known.
        ++m_undoChecks;
        // Goes through the menu, as a user would, and fetches the item anew each time, because
        // whether it is enabled has to reflect the Undo just done.
        for (int i = index; i > known; --i) {
            QAction* undoItem = menu(QStringLiteral("Undo"));
            if (!undoItem->isEnabled())
                return fail(QStringLiteral("undo and redo"), QStringLiteral("Edit > Undo is off after an edit"));
            undoItem->trigger();
            settle();
        }
        // The loop triggered Undo exactly index minus known times, so any other position means
        // that one Undo took no step or more than one.
        if (undo.index() != known)
            return fail(QStringLiteral("undo and redo"),
                        QStringLiteral("Edit > Undo left the history at %1, not %2").arg(undo.index()).arg(known));
        if (const QByteArray undone = equivalence::dump(file(w)); undone != *before)
            return fail(QStringLiteral("undo and redo"),
                        QStringLiteral("Edit > Undo did not give back the document before the step, %1")
                            .arg(QString::fromStdString(equivalence::firstDifference(*before, undone))));
        // Goes forward by the same number of steps, which also puts the session back where the
        // step had left it, so the next step starts as if nothing had been checked.
        for (int i = known; i < index; ++i) {
            QAction* redoItem = menu(QStringLiteral("Redo"));
            if (!redoItem->isEnabled())
                return fail(QStringLiteral("undo and redo"), QStringLiteral("Edit > Redo is off after an Undo"));
            redoItem->trigger();
            settle();
        }
        // Redo is held against the bytes taken right after the step, before any Undo ran.
        if (const QByteArray redone = equivalence::dump(file(w)); redone != after)
            return fail(QStringLiteral("undo and redo"),
                        QStringLiteral("Edit > Redo did not give back the document after the step, %1")
                            .arg(QString::fromStdString(equivalence::firstDifference(after, redone))));
        return std::nullopt;
    }

    // The window's canvas draws what the page drawn from its document shows
    // (without the frames of a selection, which is put back after).
    std::optional<SessionFailure> canvasShowsDocument(int w)
    {
        // An open text editor is part of the canvas but not of the rendered page, and closing it
        // to compare would change the session.
        if (typing(w))
            return std::nullopt;
        const QSet<QString> selected = selection(w).selectedSiteIDs();
        // Both the selection and the edited frame are read before deselectAll, as neither could be
        // asked for afterwards.
        const std::optional<QString> frame = selection(w).editingFrameSiteID();
        selection(w).deselectAll();
        settle();
        CanvasScene& scene = content(w).scene();
        QString why;
        const QImage shown = equivalence::drawnCanvas(scene, document(w).handler(), &why);
        // Gathered while the selection is still off and at the size of the picture just drawn,
        // since the rectangles are applied to that picture below.
        const QList<QRect> marks = shown.isNull() ? QList<QRect>() : equivalence::moreTextMarks(scene, shown.size());
        // Put back before the result is judged, so each return below leaves the selection as the
        // script had it.
        selection(w).restoreSelection(selected);
        if (frame)
            selection(w).setEditingFrameSiteID(frame);
        settle();
        if (shown.isNull())
            return fail(QStringLiteral("canvas"), why);
        ++m_canvasChecks;
        // The resolution follows the canvas's zoom, 36 at a zoom of 0.5, so that both pictures
        // show the page at the same scale.
        const QImage drawnPage = document(w).pages(SiteArtwork::Download::never)(page(w), 72.0 * scene.zoom());
        const double share = equivalence::differingShare(equivalence::unmarked(shown, marks, drawnPage), drawnPage);
        // The share is a fraction, so up to one percent of the pixels may differ: 4800 on a page
        // drawn 600 by 800. The failure below prints it as a percentage.
        if (share <= 0.01)
            return std::nullopt;
        // Pictures are written only for a failed comparison, and only when the variable names a
        // folder. Their step number starts at 1, as in the report.
        if (const QString shots = qEnvironmentVariable("QUILLORY_EQUIVALENCE_SHOTS"); !shots.isEmpty()) {
            shown.save(shots + QStringLiteral("/window-step%1-canvas.png").arg(m_step + 1));
            drawnPage.save(shots + QStringLiteral("/window-step%1-render.png").arg(m_step + 1));
        }
        return fail(QStringLiteral("canvas and render"),
                    QStringLiteral("%1 % of the pixels of window %2's page differ from the page drawn from its document")
                        .arg(share * 100, 0, 'f', 2)
                        .arg(w == 0 ? QStringLiteral("a") : QStringLiteral("b")));
    }

    QString m_folder;
    // This and m_settings are declared before m_root, which was given their addresses, so they are
    // destroyed after it.
    NotificationCenter m_center;
    std::unique_ptr<SettingsStore> m_settings;
    QPointer<QWindow> m_key;
    std::unique_ptr<AppServices> m_root;
    std::unique_ptr<WindowManager> m_windowManager;
    std::unique_ptr<EditorWindowManager> m_editors;
    SessionDialogs m_dialogs;
    // Watched, not owned: the session never deletes the windows itself, and a pointer turns null
    // if its window goes.
    QList<QPointer<EditorWindowController>> m_windows;
    // Each window's document at each point of its undo history the session passed.
    QHash<int, QByteArray> m_history[2];
    // Whether the next Tab in each window may leave the page without selecting an object.
    bool m_tabLeaves[2] = {false, false};
    bool m_savedAs[2] = {false, false};
    // Counts from 0; the trace, the picture names and the report add one.
    int m_step = 0;
    int m_undoChecks = 0;
    int m_canvasChecks = 0;
    // Each step and what it left, printed as it runs.
    const bool m_trace = qEnvironmentVariableIsSet("QUILLORY_SESSION_TRACE");
};

} // namespace

// The same seed and count always give the same session. The engine's numbers are fixed by the C++
// standard, and a plain remainder is used because the standard distributions may differ between
// libraries. The order of the draws matters too: one more pick anywhere changes all the steps
// after it.
QStringList generateSteps(std::uint64_t seed, int steps)
{
    std::mt19937_64 random(seed);
    // Gives 0 to n - 1; an n of 0 is treated as 1 to avoid a division by zero.
    const auto pick = [&](qsizetype n) { return int(random() % std::uint64_t(std::max<qsizetype>(1, n))); };
    QStringList session;
    // Most steps stay in the window the last one acted in.
    int w = 0;
    for (int i = 0; i < steps; ++i) {
        // Coming to the other window, the user often picks an object there
        // first: so both windows hold selections of the same ids.
        const bool switched = pick(4) == 0;
        if (switched)
            w = 1 - w;
        const QString in = w == 0 ? QStringLiteral("a ") : QStringLiteral("b ");
        // Half of the switches force a roll of 0, which is a Tab. One step in eight is such a
        // forced Tab, and with the ordinary 14 in 100 of the rest about a quarter of all steps are
        // Tabs. The second draw is made only after a switch.
        const int roll = switched && pick(2) == 0 ? 0 : pick(100);
        QString step;
        // The limits are running totals out of 100: a roll of 60 lies between 59 and 85 and gives
        // a menu step, 27 chances in all. Changing one share means moving the limits after it.
        if (roll < 14)
            step = QStringLiteral("tab");
        else if (roll < 17)
            step = QStringLiteral("backtab");
        else if (roll < 29)
            step = QStringLiteral("arrow ") + arrows[pick(arrows.size())];
        else if (roll < 35)
            step = QStringLiteral("shift-arrow ") + arrows[pick(arrows.size())];
        else if (roll < 40)
            step = pick(2) ? QStringLiteral("return") : QStringLiteral("f2");
        else if (roll < 46)
            step = QStringLiteral("type ") + words[pick(words.size())];
        else if (roll < 56)
            step = QStringLiteral("escape");
        else if (roll < 59)
            step = QStringLiteral("delete");
        else if (roll < 86)
            step = QStringLiteral("menu ") + menuItems[pick(menuItems.size())];
        else if (roll < 90)
            step = QStringLiteral("text-toolbar %1 %2").arg(pick(8)).arg(textStyles[pick(textStyles.size())]);
        else if (roll < 95)
            step = QStringLiteral("frame-toolbar %1 %2").arg(pick(8)).arg(frameButtons[pick(frameButtons.size())]);
        else if (roll < 98)
            step = QStringLiteral("page %1").arg(pick(12));
        else
            step = QStringLiteral("save");
        session << in + step;
    }
    return session;
}

// Plays one script in a new Session on fresh copies, so no document state carries over from an
// earlier run. A failure before the first step has the step index -1 and the check "setup", which
// tells it from a failure of the script.
std::optional<SessionFailure> runSession(const QString& design, const QStringList& steps, const QString& folder)
{
    const std::optional<QString> library = BackupService::backupFolderURL();
    // The library is filled before the Session exists, so the windows find the sample content when
    // they open.
    if (!library || !equivalence::copySampleContent(*library))
        return SessionFailure{-1, QStringLiteral("setup"), QStringLiteral("no library folder")};
    Session session(design, folder);
    if (!session.ready())
        return SessionFailure{-1, QStringLiteral("setup"),
                              QStringLiteral("%1 does not open in two windows").arg(design)};
    return session.run(steps);
}

// Replays shorter scripts and accepts one only if the same check fails again, so that shrinking
// does not drift to another failure. The detail is not compared, since its counts and byte
// positions change with the script. The index returned is where the shorter script failed.
QStringList shrinkSession(const QString& design, const QStringList& steps, const QString& folder,
                          const SessionFailure& failure)
{
    return equivalence::shrunkSteps(steps, failure.step, [&](const QStringList& tried) -> std::optional<qsizetype> {
        const std::optional<SessionFailure> again = runSession(design, tried, folder);
        if (again && again->check == failure.check)
            return again->step;
        return std::nullopt;
    });
}

// Lists the steps numbered from 1, in the form that runSession takes, so a failing script can be
// read off the report and played again.
QString failureReport(std::uint64_t seed, const QString& design, const QStringList& steps,
                      const SessionFailure& failure)
{
    // The seed fills the first placeholder on its own; the call with two texts then fills the
    // second and third together, so a percent sign in the failure's text is not taken for a
    // placeholder.
    QString text = QStringLiteral("window session of seed %1 failed %2\ndesign %3\n").arg(seed).arg(failure.line(), design);
    for (int i = 0; i < steps.size(); ++i)
        text += QStringLiteral("  %1. %2\n").arg(i + 1).arg(steps[i]);
    return text;
}

} // namespace windowsessions
