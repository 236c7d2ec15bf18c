#include "canvas/TextEditing.h"

#include "editing/EditingContext.h"

#include "canvas/CanvasScene.h"
#include "canvas/SiteItem.h"
#include "canvas/TextBoxGrowth.h"
#include "canvas/TextEditorItem.h"
#include "editing/EditorWindowLink.h"
#include "editing/EditorWrapper.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "text/DesignFonts.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QGraphicsProxyWidget>
#include <QPushButton>
#include <QTextDocument>
#include <QUndoStack>

#include <algorithm>
#include <limits>

namespace {

// Over every site and the calendar layer.
constexpr double editorZ = double(std::numeric_limits<int>::max()) + 1.0;

// Lets the editor show the families designs name by the stand-ins the
// painters draw them with.
void substituteDesignFamilies(const RichText& text)
{
    DesignFonts::installStandIns();
    for (const RichText::Run& run : text.runs()) {
        const QString family = run.attributes.family;
        if (family.isEmpty())
            continue;
        const QString drawn = DesignFonts::familyForDesignName(family);
        if (!drawn.isEmpty() && drawn != family && !QFont::substitutes(family).contains(drawn))
            QFont::insertSubstitution(family, drawn);
    }
}

} // namespace

TextEditing::TextEditing(CanvasScene& scene, std::shared_ptr<EditorWrapper> wrapper, NotificationCenter& center,
                         std::function<QUndoStack*()> undoStack, QObject* parent)
    : QObject(parent), m_scene(scene), m_sceneAlive(&scene), m_wrapper(std::move(wrapper)),
      m_undoStack(std::move(undoStack))
{
    m_sizeReport.setSingleShot(true);
    m_sizeReport.setInterval(100);
    connect(&m_sizeReport, &QTimer::timeout, this, &TextEditing::reportSizeRequirement);
    connect(&scene, &CanvasScene::textEditingRequested, this, &TextEditing::begin);
    connect(&scene, &CanvasScene::textEditingClickedAt, this, &TextEditing::placeCaretAt);
    // The toolbar of the text shows the formatting at the caret.
    scene.setEditedTextAttributes([this](const QString& siteID) -> std::optional<SiteToolbarData::Text> {
        if (m_session && m_session->isEditing() && m_session->siteID() == siteID)
            return SiteToolbarData::Text{m_session->currentTextAttributes(), m_session->mixedTextAttributes()};
        return std::nullopt;
    });
    connect(&scene, &CanvasScene::textEditingEndRequested, this, [this](const QString& siteID) {
        if (m_session && m_session->siteID() == siteID)
            commit();
    });
    // The text toolbar shows sizes as the canvas does (scaled by dpi / 72) and
    // asks with them; a site not being edited keeps its text.
    connect(&scene, &CanvasScene::textAttributeChangeRequested, this,
            [this](const QString& siteID, const TextAttributeChange& change) {
                if (!m_session || !m_session->isEditing() || m_session->siteID() != siteID)
                    return;
                m_session->applyTextAttributeChange(change);
                showSessionText();
                m_scene.refreshSiteReports();
            });
    connect(&scene, &CanvasScene::textTypingRequested, this,
            [this](SiteItem* item) { beginTyping(item, Caret::atEnd); });
    connect(&scene, &CanvasScene::rebuilt, this, [this] {
        if (!m_typingWhenShown.isEmpty()) {
            if (SiteItem* item = m_scene.siteItem(m_typingWhenShown)) {
                m_typingWhenShown.clear();
                beginTyping(item, Caret::allSelected);
                return;
            }
        }
        if (m_session)
            attach();
    });
    TextCommands::observe(center, this, [this](TextCommand command) { execute(command); });
}

TextEditing::~TextEditing()
{
    // The canvas is going away with the window: nothing can be stored from here.
    if (m_session)
        m_session->cancel();
    m_session.reset();
    reportChange();
    if (m_sceneAlive)
        m_scene.setEditedTextAttributes({});
    detach();
}

void TextEditing::reportChange()
{
    const bool changed = m_session && m_session->hasChange();
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (m_changeReportedTo && m_changeReportedTo != handler)
        m_changeReportedTo->setEditInProgressChanged(false);
    m_changeReportedTo = changed ? handler : nullptr;
    if (handler)
        handler->setEditInProgressChanged(changed);
}

QPushButton* TextEditing::cancelButton() const
{
    return m_cancel ? qobject_cast<QPushButton*>(m_cancel->widget()) : nullptr;
}

SiteItem* TextEditing::itemForSession() const
{
    if (!m_session)
        return nullptr;
    for (SiteItem* item : m_scene.siteItems()) {
        if (m_session->siteID().isEmpty() ? item->siteIndex() == m_session->siteIndex()
                                          : item->siteID() == m_session->siteID())
            return item;
    }
    return nullptr;
}

void TextEditing::begin(SiteItem* item)
{
    if (!item || !m_wrapper)
        return;
    if (m_session) {
        if (m_session->siteID() == item->siteID() && !item->siteID().isEmpty())
            return;
        // The canvas rebuilds on its next turn, so the item outlives the commit.
        commit();
    }
    const SiteItem::Site& site = item->site();
    if (site.siteType() != SiteItem::Site::SiteType::text || !site.keyedData)
        return;
    QMRFFileHandler* handler = m_wrapper->fileHandler();
    const SiteGeometry& geometry = item->geometry();
    m_session = std::make_unique<TextEditSession>(site, m_scene.content().panelIndex, item->siteIndex(),
                                                  geometry.effectiveSize(), geometry.scaleX(), geometry.scaleY(),
                                                  handler ? &handler->context().menuState() : nullptr, handler);

    substituteDesignFamilies(*site.keyedData);
    m_document = new QTextDocument(this);
    site.keyedData->fillTextDocument(*m_document);
    // Undo while typing is the document's (see undo()): the editor keeps no steps of its own.
    m_document->setUndoRedoEnabled(false);
    m_session->setShownOriginal(RichText::fromTextDocument(*m_document));
    connect(m_document, &QTextDocument::contentsChanged, this, &TextEditing::textChanged);
    attach();
}

void TextEditing::beginTyping(SiteItem* item, Caret caret)
{
    m_typingWhenShown.clear();
    begin(item);
    if (!m_session || !m_editor || !m_document)
        return;
    const int length = std::max(0, m_document->characterCount() - 1);
    const TextFormatting::Range range = caret == Caret::atEnd ? TextFormatting::Range{length, 0}
                                                              : TextFormatting::Range{0, length};
    m_editor->setSelection(range);
    m_session->selectionChanged(range);
    m_editor->setFocus();
    m_scene.refreshSiteReports();
}

void TextEditing::beginTypingWhenShown(const QString& siteID)
{
    if (SiteItem* item = m_scene.siteItem(siteID)) {
        beginTyping(item, Caret::allSelected);
        return;
    }
    m_typingWhenShown = siteID;
}

void TextEditing::attach()
{
    SiteItem* item = itemForSession();
    if (!item || !m_session) {
        // The site is not on this page now; the edit waits for it.
        detach();
        return;
    }
    item->setEditingText(true);
    m_session->setScales(item->geometry().scaleX(), item->geometry().scaleY());
    SiteGeometry geometry = item->geometry();
    geometry.interactiveSize = m_session->interactiveSize();
    placeSessionBox(item, geometry);
    const bool boxChanged = showBox(item, geometry);

    if (!m_editor) {
        m_editor = new TextEditorItem(m_document);
        m_editor->setZValue(editorZ);
        m_scene.addItem(m_editor);
        m_editor->setSelection(m_session->selection());
        connect(m_editor, &TextEditorItem::selectionChanged, this, [this](TextFormatting::Range range) {
            if (!m_session)
                return;
            m_session->selectionChanged(range);
            m_scene.refreshSiteReports();
        });
        connect(m_editor, &TextEditorItem::undoRequested, this, &TextEditing::undo);
        connect(m_editor, &TextEditorItem::redoRequested, this, &TextEditing::redo);
        m_editor->setFocus();
    }
    // Over the box the site's text is drawn in, which a shear leaves larger
    // than the frame the site is turned and sheared in.
    const RenderingContainer container = geometry.container();
    const QRectF box = container.contentBox(geometry.effectiveSize());
    m_editor->place(box, container.toCanvas(), geometry.page().pointScale);

    if (!m_cancel) {
        auto* button = new QPushButton(tr("Cancel"));
        connect(button, &QPushButton::clicked, this, &TextEditing::cancel);
        m_cancel = m_scene.addWidget(button);
        m_cancel->setZValue(editorZ);
    }
    const QRectF shown = container.toCanvas().mapRect(box);
    m_cancel->setPos(shown.right() - m_cancel->size().width(), shown.bottom() + 4);
    if (boxChanged) {
        m_scene.siteBoxChanged();
        emit typingBoxChanged(m_session->siteID());
    } else {
        m_scene.refreshSiteReports();
    }
}

bool TextEditing::showBox(SiteItem* item, const SiteGeometry& geometry)
{
    if (item->geometry() == geometry)
        return false;
    item->setGeometry(geometry);
    return true;
}

void TextEditing::placeSessionBox(const SiteItem* item, SiteGeometry& geometry) const
{
    // Where the site stands, moved as far as the edit moved it to keep it on its page.
    const QPointF shift = m_session->pivotShift();
    if (shift.isNull())
        return;
    const auto& pivot = item->site().placement.pivot;
    const PageGeometry& page = geometry.page();
    geometry.interactivePosition = QPointF(page.canvasSize.width() / 2 + (pivot.x + shift.x()) * page.scaleX,
                                           page.canvasSize.height() / 2 + (pivot.y + shift.y()) * page.scaleY);
}

void TextEditing::detach()
{
    if (m_editor && m_editor->isHandlingKey()) {
        // Its own Undo key ended the edit (the text's insertion undone): it
        // goes once that key is handled.
        m_editor->hide();
        if (m_editor->scene())
            m_editor->scene()->removeItem(m_editor);
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    delete m_editor;
    // The button may be the one whose click ends the edit.
    if (m_cancel) {
        m_cancel->hide();
        m_cancel->deleteLater();
        m_cancel = nullptr;
    }
}

void TextEditing::textChanged()
{
    if (!m_session || m_syncing)
        return;
    // The document also tells of changes that leave the text as it was (its
    // margin set as the editor is made): only a changed text can need another
    // box, and merely opening a text to type in it leaves its box as it is.
    if (!m_session->textChanged(RichText::fromTextDocument(*m_document)))
        return;
    reportChange();
    m_sizeReport.start();
}

void TextEditing::showSessionText()
{
    const std::optional<RichText>& text = m_session->displayText();
    if (!text || RichText::fromTextDocument(*m_document) == *text)
        return;
    m_syncing = true;
    if (m_document->toPlainText().size() == text->length())
        text->restyleTextDocument(*m_document);
    if (RichText::fromTextDocument(*m_document) != *text) {
        // What the document cannot take as formats alone, it takes whole.
        text->fillTextDocument(*m_document);
        if (m_editor)
            m_editor->setSelection(m_session->selection());
    }
    m_syncing = false;
    reportChange();
    if (m_editor)
        m_editor->update();
    // A change of size or family may need a larger box.
    m_sizeReport.start();
}

bool TextEditing::isKeyEditorsDocument() const
{
    // The menus' text commands and the panels are the key editor's (the one
    // key last while a panel is in front): a copy of this design in another
    // window has a text of the same id, selected or being typed there.
    if (!m_wrapper)
        return false;
    const PanelStateManager& panels = m_wrapper->panelState();
    const EditorWindowLink* editor = panels.keyEditor() ? panels.keyEditor() : panels.lastKeyEditor();
    return !editor || editor->wrapper().fileHandler() == m_wrapper->fileHandler();
}

void TextEditing::execute(TextCommand command)
{
    if (!isKeyEditorsDocument())
        return;
    if (!m_session || !m_session->isEditing()) {
        restyleSelectedText(command);
        return;
    }
    const RichText::Attributes typing = m_session->typingAttributes();
    m_session->execute(command);
    showSessionText();
    if (m_editor && !(m_session->typingAttributes() == typing))
        m_editor->setPendingTypingAttributes(m_session->typingAttributes());
    m_scene.refreshSiteReports();
}

void TextEditing::restyleSelectedText(TextCommand command)
{
    // Bold, Italic, Bigger and Smaller take a selected text whole; the rest
    // of the menu's commands are for a text being typed.
    switch (command) {
    case TextCommand::toggleBold:
    case TextCommand::toggleItalic:
    case TextCommand::increaseSize:
    case TextCommand::decreaseSize: break;
    default: return;
    }
    restyleSelected([command](TextEditSession& whole) { whole.execute(command); });
}

SiteItem* TextEditing::selectedText() const
{
    if (m_session || !m_wrapper || !m_wrapper->fileHandler() || !isKeyEditorsDocument())
        return nullptr;
    const QSet<QString>& selected = m_wrapper->selectionManager().selectedSiteIDs();
    if (selected.size() != 1)
        return nullptr;
    // The canvas that shows the site acts.
    for (SiteItem* candidate : m_scene.siteItems()) {
        if (candidate->siteID().isEmpty() || candidate->siteID() != *selected.cbegin())
            continue;
        const SiteItem::Site& site = candidate->site();
        if (site.siteType() != SiteItem::Site::SiteType::text || !site.keyedData || site.keyedData->isEmpty())
            return nullptr;
        return candidate;
    }
    return nullptr;
}

std::optional<std::pair<TextAttributes, TextAttributeSet>> TextEditing::selectedTextAttributes() const
{
    const SiteItem* item = selectedText();
    if (!item)
        return std::nullopt;
    const SiteGeometry& geometry = item->geometry();
    TextEditSession whole(item->site(), m_scene.content().panelIndex, item->siteIndex(), geometry.effectiveSize(),
                          geometry.scaleX(), geometry.scaleY(), nullptr);
    whole.selectionChanged(TextFormatting::Range{0, int(item->site().keyedData->length())});
    return std::pair{whole.currentTextAttributes(), whole.mixedTextAttributes()};
}

bool TextEditing::changeSelectedText(const QList<TextAttributeChange>& changes)
{
    if (changes.isEmpty())
        return false;
    return restyleSelected([&changes](TextEditSession& whole) {
        for (const TextAttributeChange& change : changes)
            whole.applyTextAttributeChange(change);
    });
}

bool TextEditing::restyleSelected(const std::function<void(TextEditSession&)>& change)
{
    SiteItem* item = selectedText();
    if (!item)
        return false;
    QMRFFileHandler* handler = m_wrapper->fileHandler();
    const SiteGeometry& geometry = item->geometry();
    TextEditSession whole(item->site(), m_scene.content().panelIndex, item->siteIndex(), geometry.effectiveSize(),
                          geometry.scaleX(), geometry.scaleY(), nullptr);
    whole.selectionChanged(TextFormatting::Range{0, int(item->site().keyedData->length())});
    change(whole);
    if (!whole.displayText())
        return false;
    // The box grows as it would while typing.
    const TextBoxGrowth::Grown grown = TextBoxGrowth::grown(geometry, *whole.displayText());
    whole.growBox(grown.size, grown.shift);
    return whole.commit(*handler, m_undoStack ? m_undoStack() : nullptr, &m_wrapper->selectionManager());
}

void TextEditing::reportSizeRequirement()
{
    if (!m_session || !m_session->isEditing() || !m_session->displayText())
        return;
    SiteItem* item = itemForSession();
    if (!item)
        return;
    const QSizeF before = m_session->interactiveSize();
    const QPointF shiftedBefore = m_session->pivotShift();
    // The box grows about its centre: it stops when it reaches the page's
    // edge, and the text wraps there; its lines as well, as they wrap; and
    // where it would run past an edge of the page, it moves back onto it.
    const TextBoxGrowth::Grown grown = TextBoxGrowth::grown(item->geometry(), *m_session->displayText());
    m_session->growBox(grown.size, grown.shift);
    if (m_session->interactiveSize() != before || m_session->pivotShift() != shiftedBefore)
        attach();
}

void TextEditing::commit()
{
    if (!m_session)
        return;
    // What was typed last is measured before the box is stored.
    if (m_sizeReport.isActive())
        reportSizeRequirement();
    m_sizeReport.stop();
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (handler)
        m_session->commit(*handler, m_undoStack ? m_undoStack() : nullptr, &m_wrapper->selectionManager());
    else
        m_session->cancel();
    finish();
}

void TextEditing::store()
{
    if (!m_session || !m_session->isEditing())
        return;
    if (m_sizeReport.isActive())
        reportSizeRequirement();
    m_sizeReport.stop();
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (!handler || !m_document)
        return;
    if (m_session->store(*handler, m_undoStack ? m_undoStack() : nullptr))
        m_session->setShownOriginal(RichText::fromTextDocument(*m_document));
    reportChange();
}

void TextEditing::cancel()
{
    if (!m_session)
        return;
    m_sizeReport.stop();
    m_session->cancel();
    finish();
}

void TextEditing::finish()
{
    const QString siteID = m_session->siteID();
    bool boxChanged = false;
    if (SiteItem* item = itemForSession()) {
        item->setEditingText(false);
        SiteGeometry geometry = item->geometry();
        geometry.interactiveSize = m_session->interactiveSize();
        placeSessionBox(item, geometry);
        boxChanged = showBox(item, geometry);
    }
    // An editor ended by its own key goes once the key is handled, and its text with it.
    const bool keyInHand = m_editor && m_editor->isHandlingKey();
    detach();
    m_session.reset();
    // Stored, the edit's step keeps the document edited; cancelled, it is as before.
    reportChange();
    if (keyInHand && m_document) {
        m_document->disconnect(this);
        m_document->deleteLater();
    } else {
        delete m_document;
    }
    m_document = nullptr;
    // Its toolbar goes with the edit; a cancelled edit's handles go back to the box as it was.
    if (boxChanged)
        m_scene.siteBoxChanged();
    else
        m_scene.refreshSiteReports();
    emit typingBoxChanged(siteID);
    emit editingEnded(siteID);
}

void TextEditing::placeCaretAt(const QString& siteID, QPointF scenePos)
{
    if (!m_session || !m_session->isEditing() || m_session->siteID() != siteID || !m_editor || !m_document)
        return;
    // The nearest place between letters of the text as the editor lays it
    // out over the box, where the double click was.
    const int position = m_document->documentLayout()->hitTest(m_editor->mapFromScene(scenePos), Qt::FuzzyHit);
    if (position < 0)
        return;
    m_editor->setSelection(TextFormatting::Range{position, 0});
    m_scene.refreshSiteReports();
}

bool TextEditing::undo()
{
    return replay(true);
}

bool TextEditing::redo()
{
    return replay(false);
}

bool TextEditing::replay(bool back)
{
    if (!m_session || !m_session->isEditing())
        return false;
    QUndoStack* stack = m_undoStack ? m_undoStack() : nullptr;
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    if (!stack || !handler)
        return false;
    // The words typed since the last step are a step of their own: undo
    // takes them back whole and redo gives them again. Words typed after an
    // undo are a new edit, which ends what redo had.
    store();
    if (back ? !stack->canUndo() : !stack->canRedo())
        return false;
    if (back)
        stack->undo();
    else
        stack->redo();
    followDocument();
    return true;
}

void TextEditing::followDocument()
{
    if (!m_session || !m_session->isEditing() || !m_document)
        return;
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    const SiteItem::Site* site = nullptr;
    int siteIndex = -1;
    if (handler && handler->qmrfFile()) {
        const auto& panels = handler->qmrfFile()->zedocument.greetingCard.panels;
        const int panel = m_session->panelIndex();
        if (panel >= 0 && panel < panels.size()) {
            const auto& sites = panels[panel].sites;
            for (qsizetype i = 0; i < sites.size(); ++i) {
                const bool same = m_session->siteID().isEmpty() ? i == m_session->siteIndex()
                                                                : sites[i].siteUUID == m_session->siteID();
                if (same) {
                    site = &sites[i];
                    siteIndex = int(i);
                    break;
                }
            }
        }
    }
    // The step undone took the text away (its insertion): nothing is left to type in.
    if (!site || site->siteType() != SiteItem::Site::SiteType::text || !site->keyedData) {
        cancel();
        return;
    }
    m_sizeReport.stop();
    m_session->restart(*site, siteIndex);
    m_syncing = true;
    site->keyedData->fillTextDocument(*m_document);
    m_syncing = false;
    m_session->setShownOriginal(RichText::fromTextDocument(*m_document));
    if (m_editor)
        m_editor->setSelection(m_session->selection());
    reportChange();
    // The box the document holds for this text, where the document has it.
    attach();
    emit typingBoxChanged(m_session->siteID());
}

std::optional<QMRFFile::GreetingCard::Panel::Site::Placement> TextEditing::typingPlacement(const QString& siteID) const
{
    if (!m_session || !m_session->isEditing() || siteID.isEmpty() || m_session->siteID() != siteID)
        return std::nullopt;
    const SiteItem* item = itemForSession();
    if (!item)
        return std::nullopt;
    const SiteGeometry& geometry = item->geometry();
    if (!(geometry.scaleX() > 0) || !(geometry.scaleY() > 0))
        return std::nullopt;
    SiteItem::Site::Placement placement = item->site().placement;
    const QSizeF box = m_session->interactiveSize();
    placement.length = box.width() / geometry.scaleX();
    placement.breadth = box.height() / geometry.scaleY();
    placement.pivot.x += m_session->pivotShift().x();
    placement.pivot.y += m_session->pivotShift().y();
    return placement;
}

#include "moc_TextEditing.cpp"
