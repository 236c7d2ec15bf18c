#pragma once

#include "canvas/TextCommands.h"
#include "document/QMRFFile.h"
#include "text/TextFormatting.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class MenuState;
class QObject;
class QMRFFileHandler;
class QUndoStack;
class SiteSelectionManager;

// The state of one text site while its text is edited in place, and the
// operations on it: what the editor reports, the formatting commands, and
// the end of the edit. Nothing reaches the document before the commit, which
// records one "Change Text" step holding the text and the box as shown; an
// edit that leaves the text as it was records nothing.
//
// Sizes in the working text, the typing attributes and the toolbar are the
// document's own: points as printed, whatever the document's dpi.
// Main thread only.
class TextEditSession {
public:
    using Site = QMRFFile::GreetingCard::Panel::Site;
    using Range = TextFormatting::Range;

    // Starts editing `site` (at `panelIndex`, `siteIndex`) whose box is
    // `boxSize` canvas units, `scaleX`/`scaleY` canvas units per layout unit.
    // Tells the menus that `document` (the file handler of the window
    // typing; none: any window) has a text being typed until the edit ends.
    // `menuState` (none: nothing is told) must outlive the session.
    TextEditSession(const Site& site, int panelIndex, int siteIndex, QSizeF boxSize, double scaleX, double scaleY,
                    MenuState* menuState = nullptr, const QObject* document = nullptr);
    // A session dropped while editing (its window closed) tells the menus
    // its typing is over.
    ~TextEditSession();
    TextEditSession(const TextEditSession&) = delete;
    TextEditSession& operator=(const TextEditSession&) = delete;

    QString siteID() const { return m_siteID; }
    int panelIndex() const { return m_panelIndex; }
    int siteIndex() const { return m_siteIndex; }
    bool isEditing() const { return m_editing; }

    // The working copy of the text; none when the site had none.
    const std::optional<RichText>& displayText() const { return m_display; }
    Range selection() const { return m_selection; }
    // The attributes at the selection, which the toolbar shows: a size is
    // the size the text prints at, whatever the document's dpi.
    const TextAttributes& currentTextAttributes() const { return m_current; }
    // What newly typed text takes, in the document's sizes.
    const RichText::Attributes& typingAttributes() const { return m_typing; }
    // The edit would store something: its text differs from the stored one.
    bool hasChange() const { return m_editing && m_display && !(m_original && *m_display == *m_original); }
    // The live box in canvas units; it grows with its text while editing
    // (narrowing only to lie within its page).
    QSizeF interactiveSize() const { return m_interactiveSize; }

    // The canvas's scales changed (a zoom): the live box keeps its size in
    // layout units.
    void setScales(double scaleX, double scaleY);

    // The original text as the editor holds it, which may differ in form
    // from the stored one: the editor reporting it later means the typing
    // was undone back to the original.
    void setShownOriginal(const RichText& shown);
    // From the editor: the text after the user changed it (an emptied text
    // too), true when that is another text than the one shown; and the selection.
    bool textChanged(const RichText& text);
    void selectionChanged(Range selection);
    // The box the text grew to (canvas units; see TextBoxGrowth) and how
    // far its centre moved (canvas units) to stay on its page.
    void growBox(QSizeF size, QPointF shift);
    // How far the box's centre has moved from where the site stands to keep
    // the box on its page, in layout units; stored with the commit.
    QPointF pivotShift() const { return m_pivotShift; }

    // Every attribute of `attributes` on `range` (the selection when none);
    // with only a caret, they become the typing attributes.
    void applyTextAttributes(const TextAttributes& attributes, std::optional<Range> range = std::nullopt);
    // One control's change on each run of the selection, every run keeping
    // the rest of its formatting; with only a caret, on what typing takes.
    void applyTextAttributeChange(const TextAttributeChange& change);
    // The attributes whose values differ across the selection.
    TextAttributeSet mixedTextAttributes() const { return m_mixed; }
    // A Font-menu command; each but paste style changes only its own attribute.
    void execute(TextCommand command);

    // Stores the text (and the box's size) with undo on `undoStack` and ends
    // editing; when the text is as it was or the controller refuses, cancels.
    // False when nothing was stored.
    bool commit(QMRFFileHandler& handler, QUndoStack* undoStack, SiteSelectionManager* selection);
    // Stores the text and box as the commit does, as one step, and goes on
    // editing from what was stored (a save while typing). False when nothing
    // was stored; the edit goes on either way.
    bool store(QMRFFileHandler& handler, QUndoStack* undoStack);
    // Restores the text and box from before editing and ends editing.
    void cancel();
    // The document's own `site` (at `siteIndex` now) is where the edit goes
    // on from, its text and box as stored: a step undone or redone while
    // typing. Nothing is left to store until the text changes again.
    void restart(const Site& site, int siteIndex);

    // The style copied by "Copy Style", shared by every editor for the run.
    static std::optional<TextAttributes>& copiedTextStyle();

private:
    void refreshCurrent();
    void toggleFontTrait(bool bold);
    void end();
    // Records the text and box as shown in one step; the stored site, or none.
    std::optional<Site> record(QMRFFileHandler& handler, QUndoStack* undoStack);

    MenuState* m_menuState = nullptr;
    const QObject* m_document = nullptr;
    QString m_siteID;
    int m_panelIndex;
    int m_siteIndex;
    bool m_editing = true;
    std::optional<RichText> m_display;
    std::optional<RichText> m_original;
    std::optional<RichText> m_shownOriginal;
    std::optional<QSizeF> m_originalSize;
    QSizeF m_interactiveSize;
    QPointF m_pivotShift;
    double m_scaleX;
    double m_scaleY;
    TextAttributes m_current;
    TextAttributeSet m_mixed;
    RichText::Attributes m_typing;
    Range m_selection;
};
