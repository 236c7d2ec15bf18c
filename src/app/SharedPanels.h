#pragma once

#include "editing/PanelStateManager.h"
#include "text/TextAttributes.h"

#include <QFont>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class NotificationCenter;
class QColorDialog;
class QFontDialog;
class QLineEdit;
class TextEditSession;
class TextEditing;

// The font panel and the colour panel the whole application shares: one
// non-modal QFontDialog and one QColorDialog for the run, each made the first
// time it is shown. They fill the panel callbacks of the panel state, which
// shows, hides and follows them.
//
// Like the desktop's shared panels they act on the text being edited in
// place in the key window: a family, style or size chosen in the font panel and
// a colour chosen in the colour panel go to that text as a text-attribute
// request of its site. With no text edited, a family, style, size or colour
// chosen goes to the whole of the one text selected in the key editor, one
// undo step, as the Font menu's commands do. The font panel
// follows the selection of the edited text (its family, style and size), or
// the selected text.
class SharedPanels : public QObject {
    Q_OBJECT
public:
    explicit SharedPanels(QObject* parent = nullptr);
    ~SharedPanels() override;

    // Puts the panel callbacks (visible, show, hide, is-panel-window) into
    // `environment`; the panels must outlive whoever calls them.
    void fill(PanelStateManager::Environment& environment);
    // Where the requests for the edited text are posted (none: nowhere).
    void setNotificationCenter(NotificationCenter* center) { m_center = center; }

    // The panels, made when `create` and missing; null otherwise.
    QFontDialog* fontDialog(bool create = false);
    QColorDialog* colorDialog(bool create = false);
    // Why the size typed in the font panel was not taken; null before the panel is made.
    QLabel* sizeRefusal() const { return m_sizeRefusal; }

    // The text being edited in place in any editor window, or null.
    // `document`, when given, is set to the edited text's document (its
    // controller), which the requests for the text name.
    static TextEditSession* editedText(QObject** document = nullptr);
    // The canvas whose one selected text the font panel acts on when no text
    // is edited, or null.
    static TextEditing* selectedText();

private slots:
    // A colour grid's arrows reached a cell (the grid's own signal, by name).
    void colourCellReached(int row, int column);

private:
    QWidget* panel(SharedPanel which, bool create);
    void show(SharedPanel which, std::optional<QSize> size);
    void fontChosen(const QFont& font);
    void colourChosen(const QColor& colour);
    // Shows the edited text's family, style, size and colour in the panels.
    void followEditedText();
    // The font the panel shows for `shown`: the installed family it is drawn
    // with, its weight and slant, its size in points.
    static QFont panelFont(const TextAttributes& shown);
    // The name `family` gives the style of this weight and slant at its
    // usual width; empty when it lists none.
    static QString styleOf(const QString& family, bool bold, bool italic);
    // Tells a screen reader the colour grids' entries, the one the arrows
    // are on and the colour chosen.
    void followColourWells(QColorDialog& dialog);
    // The panel's size field, read and written by us: sizes as the user's
    // locale writes them, decimals too, taken on Return.
    void takeSizeField(QFontDialog& dialog);
    void sizeTyped();
    // Why the size typed was not taken, in words under the panel's lists;
    // hidden when empty.
    void showSizeRefusal(const QString& refusal);
    // The size field shows `shown`'s size (empty when the selection mixes sizes).
    void showSize(const TextAttributes& shown, bool mixed);
    // What the font panel's choices act on: the attributes at the edited
    // text's selection, or of the whole selected text.
    struct Target {
        TextEditSession* session = nullptr;
        QObject* document = nullptr;
        TextEditing* selected = nullptr;
        TextAttributes shown;
        TextAttributeSet mixed;
    };
    static std::optional<Target> fontTarget();
    // The changes on the target: requests of the edited text, or one step
    // of the selected text.
    void apply(const Target& target, const QList<TextAttributeChange>& changes);

    NotificationCenter* m_center = nullptr;
    QPointer<QFontDialog> m_fonts;
    QPointer<QColorDialog> m_colours;
    // What the font panel showed last: only what the user changed since is
    // sent, so choosing a family keeps the text's size.
    QFont m_shownFont;
    bool m_following = false;
    QPointer<QLineEdit> m_sizeField;
    QPointer<QLabel> m_sizeRefusal;
    // What the panels show of the edited text, to follow its selection.
    std::optional<TextAttributes> m_followed;
    QTimer m_follow;
    // The changes of the selected text the panel made in this turn of the
    // event loop: one pick in the panel may report several fonts in a row,
    // and is one step.
    QPointer<TextEditing> m_pendingText;
    QList<TextAttributeChange> m_pendingChanges;
};
