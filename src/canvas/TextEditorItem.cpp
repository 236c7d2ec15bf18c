/*
 * Lets a rich-text document be typed into on the canvas, adding a white box, formats for the next
 * typed text and a selection signal to Qt's text item. The input handlers either replace the
 * selection themselves or pass the event to Qt, then call reportSelection(), which emits
 * selectionChanged() when the range differs from the last one reported. Pending attributes wait
 * until text arrives at a bare caret, and a move of the caret drops them. Undo and redo key
 * presses leave as signals and do not reach Qt's own key handler.
 */
#include "canvas/TextEditorItem.h"

#include "text/DesignFonts.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

TextEditorItem::TextEditorItem(QTextDocument* document, QGraphicsItem* parent) : QGraphicsTextItem(parent)
{
    // Laid out in points, as the drawn text is, then scaled onto the canvas.
    document->documentLayout()->setPaintDevice(DesignFonts::pointSpaceDevice());
    // Qt's default margin of 4 would wrap a box 100 points wide at 92, so the lines would break
    // elsewhere than in the box.
    document->setDocumentMargin(0);
    setDocument(document);
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setFlag(QGraphicsItem::ItemIsFocusable);
}

void TextEditorItem::place(const QRectF& box, const QTransform& toCanvas, double pointScale)
{
    // boundingRect() depends on m_box and the text width, so the scene must hear of the change
    // before either is set.
    prepareGeometryChange();
    const double scale = pointScale > 0 ? pointScale : 1.0;
    m_box = box.size() / scale;
    setTextWidth(m_box.width());
    setPos(0, 0);
    // The leftmost factor applies first: points are scaled to canvas units, moved to the box's
    // corner, then sent through `toCanvas`. With scale 2 and a box at (10, 20), the text point (5,
    // 5) becomes (10, 10), then (20, 30).
    setTransform(QTransform::fromScale(scale, scale) * QTransform::fromTranslate(box.left(), box.top()) * toCanvas);
}

QRectF TextEditorItem::boundingRect() const
{
    // The text can be shorter than the box or run past it, and both areas have to be repainted.
    return QGraphicsTextItem::boundingRect().united(QRectF(QPointF(0, 0), m_box));
}

void TextEditorItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    painter->fillRect(QRectF(QPointF(0, 0), m_box), Qt::white);
    QGraphicsTextItem::paint(painter, option, widget);
}

// The direction of the selection is lost: dragging from 8 back to 3 gives {3, 5}. A bare caret has
// length 0.
TextFormatting::Range TextEditorItem::selection() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void TextEditorItem::setSelection(TextFormatting::Range range)
{
    QTextCursor cursor(document());
    // The count includes the final paragraph separator, so an empty document has 1 and only
    // position 0 is valid. In "Hello" the last position is 5, and a range from 2 to 12 selects 2
    // to 5.
    const int last = document()->characterCount() - 1;
    cursor.setPosition(std::clamp(range.location, 0, last));
    cursor.setPosition(std::clamp(range.end(), 0, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    reportSelection();
}

// Call this after setSelection(), since a range that changes there clears the attributes again.
void TextEditorItem::setPendingTypingAttributes(const RichText::Attributes& attributes)
{
    m_pendingTyping = attributes;
}

void TextEditorItem::applyPendingTyping()
{
    if (!m_pendingTyping)
        return;
    QTextCursor cursor = textCursor();
    // With a selection, setting the format would restyle the selected text instead of preparing
    // the next character.
    if (!cursor.hasSelection()) {
        cursor.setCharFormat(RichText::textCharFormat(*m_pendingTyping));
        setTextCursor(cursor);
    }
}

void TextEditorItem::reportSelection()
{
    const TextFormatting::Range now = selection();
    if (now == m_lastSelection)
        return;
    // The caret moved: what is typed next continues the text around it.
    if (m_lastSelection.location >= 0)
        m_pendingTyping.reset();
    // Stored before the signal, so a slot that sets the same range again finds no change and does
    // not loop.
    m_lastSelection = now;
    emit selectionChanged(now);
}

bool TextEditorItem::replaceSelection(const QString& text)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || text.isEmpty())
        return false;
    // What is typed over a selection continues the selection's first
    // character, whichever end the selection was made from.
    QTextCursor first(document());
    first.setPosition(cursor.selectionStart());
    // charFormat() describes the character before the position, so the cursor has to stand just
    // after the selection's first character.
    first.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat format = first.charFormat();
    // One edit block makes the removal and the insertion a single undo step.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertText(text, format);
    cursor.endEditBlock();
    setTextCursor(cursor);
    return true;
}

void TextEditorItem::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        event->accept();
        // What answers may end the edit, and this editor with it: it is
        // deleted only once this key is over (see isHandlingKey).
        m_handlingKey = true;
        if (event->matches(QKeySequence::Undo))
            emit undoRequested();
        else
            emit redoRequested();
        m_handlingKey = false;
        return;
    }
    // A Ctrl or Alt combination is a command, never typing: one that no
    // menu item or editing key took (Ctrl with the keypad's plus, say)
    // still moves and selects as its key does, but types nothing.
    if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !event->text().isEmpty()) {
        QKeyEvent command(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                          event->nativeVirtualKey(), event->nativeModifiers(), QString(), event->isAutoRepeat(),
                          ushort(event->count()));
        QGraphicsTextItem::keyPressEvent(&command);
        // The copy was handled in place of the real event, whose acceptance must match for an
        // ignored key to travel on.
        event->setAccepted(command.isAccepted());
        reportSelection();
        return;
    }
    const QString text = event->text();
    // Enter, Tab and Backspace carry text too, but it is not printable, so they go to Qt even over
    // a selection.
    const bool typing = !text.isEmpty() && text.at(0).isPrint()
                        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typing && replaceSelection(text)) {
        event->accept();
        reportSelection();
        return;
    }
    if (!text.isEmpty())
        applyPendingTyping();
    QGraphicsTextItem::keyPressEvent(event);
    reportSelection();
}

void TextEditorItem::keyReleaseEvent(QKeyEvent* event)
{
    QGraphicsTextItem::keyReleaseEvent(event);
    reportSelection();
}

void TextEditorItem::inputMethodEvent(QInputMethodEvent* event)
{
    // Only a plain commit replaces the selection here; a composition in progress, or one that
    // replaces nearby text, is left to Qt.
    if (event->preeditString().isEmpty() && event->replacementLength() == 0 && replaceSelection(event->commitString())) {
        event->accept();
        reportSelection();
        return;
    }
    if (!event->commitString().isEmpty())
        applyPendingTyping();
    QGraphicsTextItem::inputMethodEvent(event);
    reportSelection();
}

void TextEditorItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsTextItem::mousePressEvent(event);
    reportSelection();
}

void TextEditorItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsTextItem::mouseMoveEvent(event);
    reportSelection();
}

void TextEditorItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsTextItem::mouseReleaseEvent(event);
    reportSelection();
}

void TextEditorItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsTextItem::mouseDoubleClickEvent(event);
    reportSelection();
}

#include "moc_TextEditorItem.cpp"
