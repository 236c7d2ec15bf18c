#pragma once

#include "text/TextFormatting.h"

#include <QGraphicsTextItem>
#include <QTimer>

// The editable text shown over a text site while it is edited in place:
// the site's rich text laid out in points, like the drawn text, and scaled
// onto the canvas, on a white ground filling the site's box. It keeps the
// caret, selection, input methods and undo of typing of Qt's text editing;
// its document belongs to the edit, so it survives the canvas rebuilding
// its items.
class TextEditorItem : public QGraphicsTextItem {
    Q_OBJECT
public:
    explicit TextEditorItem(QTextDocument* document, QGraphicsItem* parent = nullptr);

    // Places the editor over `box`, the box the site's text is drawn in (canvas
    // units, in frame coordinates), drawn through `toCanvas` (frame
    // coordinates to canvas units), `pointScale` canvas units per point: the
    // text wraps at the box's width, as drawn.
    void place(const QRectF& box, const QTransform& toCanvas, double pointScale);

    // The white box the text is typed in, in the item's coordinates (points).
    QRectF box() const { return QRectF(QPointF(0, 0), m_box); }

    TextFormatting::Range selection() const;
    void setSelection(TextFormatting::Range range);

    // Attributes the next typed text takes when the caret has not moved since.
    void setPendingTypingAttributes(const RichText::Attributes& attributes);

    // Undo or Redo of its own keys is being answered: the editor is in its
    // key handler, and must outlive it.
    bool isHandlingKey() const { return m_handlingKey; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void selectionChanged(TextFormatting::Range range);
    // The keys of Undo and Redo: the typing's steps are the document's, and
    // its edit undoes them.
    void undoRequested();
    void redoRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void applyPendingTyping();
    // Puts `text` in place of the selection in the format of its first
    // character; false (nothing done) without a selection or text.
    bool replaceSelection(const QString& text);
    void reportSelection();

    QSizeF m_box; // points
    std::optional<RichText::Attributes> m_pendingTyping;
    TextFormatting::Range m_lastSelection{-1, 0};
    bool m_handlingKey = false;
};
