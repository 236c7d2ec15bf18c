#include "canvas/TextEditing.h"

#include "editing/EditingContext.h"

#include "canvas/CanvasScene.h"
#include "canvas/SiteItem.h"
#include "canvas/TextBoxGrowth.h"
#include "canvas/TextEditorItem.h"
#include "editing/EditorWrapper.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "text/DesignFonts.h"

#include <QFont>
#include <QGraphicsProxyWidget>
#include <QPushButton>
#include <QTextDocument>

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
    : QObject(parent), m_scene(scene), m_wrapper(std::move(wrapper)), m_undoStack(std::move(undoStack))
{
    m_sizeReport.setSingleShot(true);
    m_sizeReport.setInterval(100);
    connect(&m_sizeReport, &QTimer::timeout, this, &TextEditing::reportSizeRequirement);
    connect(&scene, &CanvasScene::textEditingRequested, this, &TextEditing::begin);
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
    connect(&scene, &CanvasScene::rebuilt, this, [this] {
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
    m_scene.setEditedTextAttributes({});
    detach();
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
                                                  handler ? &handler->context().menuState() : nullptr);

    substituteDesignFamilies(*site.keyedData);
    m_document = new QTextDocument(this);
    site.keyedData->fillTextDocument(*m_document);
    m_document->clearUndoRedoStacks();
    m_session->setShownOriginal(RichText::fromTextDocument(*m_document));
    connect(m_document, &QTextDocument::contentsChanged, this, &TextEditing::textChanged);
    attach();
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
    item->setGeometry(geometry);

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
        m_editor->setFocus();
    }
    const RenderingContainer container = geometry.container();
    m_editor->place(container.frameSize(), container.toCanvas(), geometry.page().pointScale);

    if (!m_cancel) {
        auto* button = new QPushButton(tr("Cancel"));
        connect(button, &QPushButton::clicked, this, &TextEditing::cancel);
        m_cancel = m_scene.addWidget(button);
        m_cancel->setZValue(editorZ);
    }
    const QRectF box = container.toCanvas().mapRect(QRectF(QPointF(0, 0), container.frameSize()));
    m_cancel->setPos(box.right() - m_cancel->size().width(), box.bottom() + 4);
    m_scene.refreshSiteReports();
}

void TextEditing::detach()
{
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
    m_session->textChanged(RichText::fromTextDocument(*m_document));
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
    if (m_editor)
        m_editor->update();
    // A change of size or family may need a larger box.
    m_sizeReport.start();
}

void TextEditing::execute(TextCommand command)
{
    if (!m_session || !m_session->isEditing())
        return;
    const RichText::Attributes typing = m_session->typingAttributes();
    m_session->execute(command);
    showSessionText();
    if (m_editor && !(m_session->typingAttributes() == typing))
        m_editor->setPendingTypingAttributes(m_session->typingAttributes());
    m_scene.refreshSiteReports();
}

void TextEditing::reportSizeRequirement()
{
    if (!m_session || !m_session->isEditing() || !m_session->displayText())
        return;
    SiteItem* item = itemForSession();
    if (!item)
        return;
    const QSizeF before = m_session->interactiveSize();
    // The box grows about its centre: it stops when one of its sides
    // reaches the page's edge, and the text wraps there; its lines as well,
    // never past the page's height.
    const SiteGeometry& geometry = item->geometry();
    const RichText& text = *m_session->displayText();
    m_session->expandWidthForText(TextBoxGrowth::neededWidth(text, geometry), TextBoxGrowth::widest(geometry));
    m_session->expandHeightForText(TextBoxGrowth::neededHeight(text, geometry));
    if (m_session->interactiveSize() != before)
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
    if (SiteItem* item = itemForSession()) {
        item->setEditingText(false);
        SiteGeometry geometry = item->geometry();
        geometry.interactiveSize = m_session->interactiveSize();
        item->setGeometry(geometry);
    }
    detach();
    m_session.reset();
    delete m_document;
    m_document = nullptr;
    // Its toolbar goes with the edit.
    m_scene.refreshSiteReports();
    emit editingEnded(siteID);
}

#include "moc_TextEditing.cpp"
