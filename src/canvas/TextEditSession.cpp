#include "canvas/TextEditSession.h"

#include "editing/MenuState.h"
#include "editing/QMRFFileHandler.h"

#include <algorithm>
#include <cmath>
#include <limits>

TextEditSession::TextEditSession(const Site& site, int panelIndex, int siteIndex, QSizeF boxSize, double scaleX,
                                 double scaleY, MenuState* menuState, const QObject* document)
    : m_menuState(menuState)
    , m_document(document)
    , m_siteID(site.siteUUID.value_or(QString()))
    , m_panelIndex(panelIndex)
    , m_siteIndex(siteIndex)
    , m_display(site.keyedData)
    , m_original(site.keyedData)
    , m_originalSize(boxSize)
    , m_interactiveSize(boxSize)
    , m_scaleX(scaleX > 0 ? scaleX : 1.0)
    , m_scaleY(scaleY > 0 ? scaleY : 1.0)
{
    m_current = TextFormatting::textAttributes(m_display);
    m_typing = TextFormatting::attributesDictionary(m_current);
    if (m_menuState)
        m_menuState->setTextEditing(m_document, true);
}

TextEditSession::~TextEditSession()
{
    if (m_editing)
        end();
}

std::optional<TextAttributes>& TextEditSession::copiedTextStyle()
{
    static std::optional<TextAttributes> style;
    return style;
}

void TextEditSession::refreshCurrent()
{
    m_current = TextFormatting::textAttributes(m_display, m_selection);
    m_mixed = TextFormatting::mixedAttributes(m_display, m_selection);
}

void TextEditSession::setScales(double scaleX, double scaleY)
{
    if (!(scaleX > 0) || !(scaleY > 0) || (scaleX == m_scaleX && scaleY == m_scaleY))
        return;
    auto rescale = [&](QSizeF size) {
        return QSizeF(size.width() / m_scaleX * scaleX, size.height() / m_scaleY * scaleY);
    };
    m_interactiveSize = rescale(m_interactiveSize);
    if (m_originalSize)
        m_originalSize = rescale(*m_originalSize);
    m_scaleX = scaleX;
    m_scaleY = scaleY;
}

void TextEditSession::setShownOriginal(const RichText& shown)
{
    m_shownOriginal = shown;
}

bool TextEditSession::textChanged(const RichText& reported)
{
    // Back to what the editor showed at the start (typing undone): the text
    // is the original again, in the original's own form.
    const RichText& text = m_original && m_shownOriginal && reported == *m_shownOriginal ? *m_original : reported;
    if (!m_editing || (m_display && *m_display == text))
        return false;
    // An emptied text is reported like any other: the commit stores it.
    m_display = text;
    refreshCurrent();
    return true;
}

void TextEditSession::selectionChanged(Range selection)
{
    m_selection = selection;
    if (m_editing && m_display)
        refreshCurrent();
}

void TextEditSession::growBox(QSizeF size, QPointF shift)
{
    if (!m_editing || !std::isfinite(size.width()) || !std::isfinite(size.height()) || !(size.width() > 0)
        || !(size.height() > 0) || !std::isfinite(shift.x()) || !std::isfinite(shift.y()))
        return;
    m_interactiveSize = size;
    m_pivotShift += QPointF(shift.x() / m_scaleX, shift.y() / m_scaleY);
}

void TextEditSession::applyTextAttributes(const TextAttributes& attributes, std::optional<Range> range)
{
    if (!m_editing || !m_display)
        return;
    const Range r = range.value_or(m_selection);
    if (r.length == 0) {
        m_typing = TextFormatting::attributesDictionary(attributes);
        m_current = attributes;
        return;
    }
    const RichText changed = TextFormatting::applyTextAttributes(*m_display, attributes, r);
    if (changed == *m_display)
        return;
    m_display = changed;
    refreshCurrent();
}

void TextEditSession::applyTextAttributeChange(const TextAttributeChange& change)
{
    if (!m_editing || !m_display)
        return;
    if (m_selection.length == 0) {
        TextAttributes attributes = m_current;
        TextFormatting::applyChange(attributes, change);
        applyTextAttributes(attributes);
        return;
    }
    const RichText changed = TextFormatting::applyChange(*m_display, change, m_selection);
    if (changed == *m_display)
        return;
    m_display = changed;
    refreshCurrent();
}

void TextEditSession::toggleFontTrait(bool bold)
{
    if (!m_editing || !m_display || m_display->isEmpty())
        return;
    const int length = m_display->length();
    // With only a caret the trait goes on the whole text.
    Range range = m_selection.length >= 1 ? m_selection : Range{0, length};
    if (range.location < 0 || range.location >= length)
        return;
    range.length = std::min(range.length, length - range.location);
    // Whole characters: a range never splits a surrogate pair.
    const QString plain = m_display->plainText();
    if (range.location > 0 && plain.at(range.location).isLowSurrogate()) {
        --range.location;
        ++range.length;
    }
    if (range.end() < length && plain.at(range.end()).isLowSurrogate())
        ++range.length;
    // The first character decides whether the trait goes on or off; each run
    // keeps its own family and size.
    const RichText::Attributes first = m_display->attributesAt(range.location);
    const bool on = !(bold ? first.bold : first.italic);
    m_display = TextFormatting::changeRuns(*m_display, range, [bold, on](RichText::Attributes& a) {
        if (bold)
            a.bold = on;
        else
            a.italic = on;
    });
    if (m_selection.length == 0) {
        if (bold)
            m_typing.bold = on;
        else
            m_typing.italic = on;
        m_typing = RichText::normalized(m_typing);
    }
    refreshCurrent();
}

void TextEditSession::execute(TextCommand command)
{
    if (!m_editing)
        return;
    // Each command changes its own attribute on every run, the rest kept.
    auto step = [this](TextAttribute attribute, double by, double minimum) {
        applyTextAttributeChange({attribute, TextAttributes{}, by, minimum, std::numeric_limits<double>::infinity()});
    };
    auto set = [this](TextAttribute attribute, const std::function<void(TextAttributes&)>& value) {
        TextAttributeChange c{attribute, m_current};
        value(c.value);
        applyTextAttributeChange(c);
    };
    constexpr double noLimit = -std::numeric_limits<double>::infinity();
    switch (command) {
    case TextCommand::toggleBold: toggleFontTrait(true); break;
    case TextCommand::toggleItalic: toggleFontTrait(false); break;
    case TextCommand::toggleUnderline:
        set(TextAttribute::underline, [](TextAttributes& t) { t.isUnderline = !t.isUnderline; });
        break;
    case TextCommand::increaseSize: step(TextAttribute::fontSize, 1.0, TextFormatting::minimumFontSize); break;
    case TextCommand::decreaseSize: step(TextAttribute::fontSize, -1.0, TextFormatting::minimumFontSize); break;
    case TextCommand::kernDefault:
    case TextCommand::kernNone: set(TextAttribute::kerning, [](TextAttributes& t) { t.kerning = 0.0; }); break;
    case TextCommand::kernTighten: step(TextAttribute::kerning, -0.5, noLimit); break;
    case TextCommand::kernLoosen: step(TextAttribute::kerning, 0.5, noLimit); break;
    case TextCommand::copyStyle:
        if (m_display && m_selection.location >= 0 && m_selection.location < m_display->length())
            copiedTextStyle() = TextFormatting::textAttributes(m_display, m_selection);
        break;
    case TextCommand::pasteStyle:
        // A pasted style is one whole style, by design.
        if (copiedTextStyle())
            applyTextAttributes(*copiedTextStyle());
        break;
    }
}

std::optional<TextEditSession::Site> TextEditSession::record(QMRFFileHandler& handler, QUndoStack* undoStack)
{
    // No text, or the text as it was: nothing to store, so no step and the
    // document's edited mark stays as it was.
    if (!m_display || (m_original && *m_display == *m_original))
        return std::nullopt;
    // The box keeps the size it had on the canvas while editing: the text
    // and that box are one step, which gives both back as they were.
    const QSizeF box(m_interactiveSize.width() / m_scaleX, m_interactiveSize.height() / m_scaleY);
    const bool usable = box.width() > 0 && box.height() > 0 && std::isfinite(box.width())
                        && std::isfinite(box.height());
    // Typing changes the text alone: the page stays stacked as the user
    // arranged it.
    return handler.changeText(m_panelIndex, m_siteIndex, *m_display, undoStack,
                              usable ? std::optional<QSizeF>(box) : std::nullopt,
                              usable && !m_pivotShift.isNull() ? std::optional<QPointF>(m_pivotShift) : std::nullopt);
}

bool TextEditSession::commit(QMRFFileHandler& handler, QUndoStack* undoStack, SiteSelectionManager* selection)
{
    if (!m_editing)
        return false;
    (void)selection;
    const std::optional<Site> site = record(handler, undoStack);
    if (!site) {
        cancel();
        return false;
    }
    m_display = site->keyedData;
    m_original.reset();
    m_shownOriginal.reset();
    m_originalSize.reset();
    end();
    return true;
}

bool TextEditSession::store(QMRFFileHandler& handler, QUndoStack* undoStack)
{
    if (!m_editing)
        return false;
    const std::optional<Site> site = record(handler, undoStack);
    if (!site)
        return false;
    // What was stored is where the edit now starts from: a cancel goes back
    // to it, and typing undone back to it is no change. The site stands
    // where the edit had moved its box.
    m_display = site->keyedData;
    m_original = site->keyedData;
    m_originalSize = m_interactiveSize;
    m_pivotShift = QPointF();
    refreshCurrent();
    return true;
}

void TextEditSession::cancel()
{
    if (m_original)
        m_display = m_original;
    if (m_originalSize)
        m_interactiveSize = *m_originalSize;
    m_pivotShift = QPointF();
    m_original.reset();
    m_shownOriginal.reset();
    m_originalSize.reset();
    end();
}

void TextEditSession::restart(const Site& site, int siteIndex)
{
    if (!m_editing)
        return;
    m_siteIndex = siteIndex;
    m_display = site.keyedData;
    m_original = site.keyedData;
    m_shownOriginal.reset();
    const QSizeF box(site.placement.length * m_scaleX, site.placement.breadth * m_scaleY);
    if (box.width() > 0 && box.height() > 0 && std::isfinite(box.width()) && std::isfinite(box.height())) {
        m_interactiveSize = box;
        m_originalSize = box;
    }
    m_pivotShift = QPointF();
    const int length = m_display ? int(m_display->length()) : 0;
    m_selection.location = std::clamp(m_selection.location, 0, length);
    m_selection.length = std::clamp(m_selection.length, 0, length - m_selection.location);
    refreshCurrent();
}

void TextEditSession::end()
{
    m_editing = false;
    if (m_menuState)
        m_menuState->setTextEditing(m_document, false);
}
