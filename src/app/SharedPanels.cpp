#include "app/SharedPanels.h"

#include "canvas/LeafAccessible.h"
#include "canvas/SiteToolbarRequests.h"
#include "canvas/TextEditSession.h"
#include "canvas/TextEditing.h"
#include "canvas/TextEditorItem.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "editor/TextFormattingToolbar.h"
#include "text/DesignFonts.h"
#include "platform/TypedNumber.h"
#include "text/TextFormatting.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QPointer>
#include <QAccessibleWidget>
#include <QAccessible>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QLocale>
#include <QSignalBlocker>
#include <QWindow>

#include <cmath>
#include <limits>
#include <utility>

namespace {

// The sizes a text may take, in points.
constexpr double smallestSize = TextFormatting::minimumFontSize;
constexpr double largestSize = TextFormattingToolbar::maximumSize;

} // namespace

SharedPanels::SharedPanels(QObject* parent) : QObject(parent)
{
    // The selection of the edited text changes as the user types and
    // clicks in it; the panel follows it while it shows.
    m_follow.setInterval(150);
    connect(&m_follow, &QTimer::timeout, this, [this] {
        if (m_fonts && m_fonts->isVisible())
            followEditedText();
        else
            m_follow.stop();
    });
}

SharedPanels::~SharedPanels()
{
    delete m_fonts.data();
    delete m_colours.data();
}

void SharedPanels::fill(PanelStateManager::Environment& environment)
{
    environment.isPanelVisible = [this](SharedPanel which) {
        QWidget* window = panel(which, false);
        return window && window->isVisible();
    };
    environment.showPanel = [this](SharedPanel which, std::optional<QSize> size) { show(which, size); };
    environment.hidePanel = [this](SharedPanel which) {
        if (QWidget* window = panel(which, false))
            window->hide();
    };
    environment.isPanelWindow = [this](SharedPanel which, const QWindow* window) {
        QWidget* shown = panel(which, false);
        return shown && window && shown->windowHandle() == window;
    };
}

namespace {

// The colour dialog's grids of basic and custom colours, as a screen reader
// reads a list: each colour an entry named by its colour, the one chosen
// selected, the one the arrows are on focused. Qt gives the grids no
// interface of their own (a bare "filler"); what the arrows are on is the
// grid's `currentChanged`, kept on it as a property.
constexpr char wellCurrentProperty[] = "quilloryCurrentCell";

struct WellShape {
    int rows = 0;
    int columns = 0;
    bool basic = true;
};

WellShape shapeOf(const QWidget* well)
{
    // The dialog makes the basic grid first, then the custom one.
    const QList<QWidget*> wells = well->parentWidget() ? well->parentWidget()->findChildren<QWidget*>() : QList<QWidget*>();
    bool basic = true;
    for (const QWidget* w : wells) {
        if (qstrcmp(w->metaObject()->className(), "QWellArray") != 0 && qstrcmp(w->metaObject()->className(), "QColorWell") != 0)
            continue;
        basic = w == well;
        break;
    }
    if (basic)
        return {6, 8, true};
    return {2, 8, false};
}

QColor wellColour(const WellShape& shape, int index)
{
    return shape.basic ? QColorDialog::standardColor(index) : QColorDialog::customColor(index);
}

QColorDialog* dialogOf(const QWidget* well)
{
    for (QWidget* up = well->parentWidget(); up; up = up->parentWidget()) {
        if (auto* dialog = qobject_cast<QColorDialog*>(up))
            return dialog;
    }
    return nullptr;
}

class ColourCellAccessible : public LeafAccessible {
public:
    ColourCellAccessible(QWidget* well, int index) : m_well(well), m_index(index) {}
    bool isValid() const override { return m_well != nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_well); }
    QString text(QAccessible::Text t) const override
    {
        if (!m_well || t != QAccessible::Name)
            return {};
        const QColor colour = wellColour(shapeOf(m_well), m_index);
        return colour.isValid() ? colour.name().toUpper() : QString();
    }
    QRect rect() const override
    {
        if (!m_well)
            return {};
        const WellShape shape = shapeOf(m_well);
        const int w = m_well->width() / shape.columns;
        const int h = m_well->height() / shape.rows;
        const int row = m_index % shape.rows;
        const int column = m_index / shape.rows;
        return QRect(m_well->mapToGlobal(QPoint(column * w, row * h)), QSize(w, h));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!m_well)
            return state;
        state.selectable = true;
        state.focusable = true;
        const QColorDialog* dialog = dialogOf(m_well);
        const QColor colour = wellColour(shapeOf(m_well), m_index);
        state.selected = dialog && colour.isValid() && dialog->currentColor().rgb() == colour.rgb();
        state.focused = m_well->hasFocus() && m_well->property(wellCurrentProperty).toInt() == m_index;
        return state;
    }

private:
    QPointer<QWidget> m_well;
    int m_index;
};

class ColourWellAccessible : public QAccessibleWidget {
public:
    explicit ColourWellAccessible(QWidget* well) : QAccessibleWidget(well, QAccessible::List) {}
    ~ColourWellAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override
    {
        const WellShape shape = shapeOf(widget());
        return shape.rows * shape.columns;
    }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (!m_cells.contains(index))
            m_cells.insert(index, QAccessible::registerAccessibleInterface(new ColourCellAccessible(widget(), index)));
        return QAccessible::accessibleInterface(m_cells.value(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface* focusChild() const override
    {
        return widget()->hasFocus() ? child(widget()->property(wellCurrentProperty).toInt()) : nullptr;
    }

private:
    mutable QHash<int, QAccessible::Id> m_cells;
};

QAccessibleInterface* colourWellAccessible(const QString& className, QObject* object)
{
    if ((className == QLatin1String("QWellArray") || className == QLatin1String("QColorWell")) && object
        && object->isWidgetType() && qobject_cast<QColorDialog*>(static_cast<QWidget*>(object)->window()))
        return new ColourWellAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

QWidget* SharedPanels::panel(SharedPanel which, bool create)
{
    if (which == SharedPanel::font)
        return fontDialog(create);
    return colorDialog(create);
}

QFontDialog* SharedPanels::fontDialog(bool create)
{
    if (m_fonts || !create)
        return m_fonts;
    // Qt's own dialog, not the desktop's: it is a window of ours that the
    // panel state can recognise, and it stays open while the user works.
    auto* dialog = new QFontDialog;
    dialog->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
    dialog->setModal(false);
    dialog->setWindowTitle(QStringLiteral("Fonts"));
    dialog->setAccessibleName(dialog->windowTitle());
    dialog->setSizeGripEnabled(true);
    dialog->resize(PanelStateManager::fontPanelSize);
    // Until a text is edited it shows the font the windows use.
    dialog->setCurrentFont(QApplication::font());
    m_shownFont = dialog->currentFont();
    connect(dialog, &QFontDialog::currentFontChanged, this, &SharedPanels::fontChosen);
    m_fonts = dialog;
    takeSizeField(*dialog);
    return m_fonts;
}

QColorDialog* SharedPanels::colorDialog(bool create)
{
    if (m_colours || !create)
        return m_colours;
    auto* dialog = new QColorDialog;
    dialog->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
    dialog->setModal(false);
    dialog->setWindowTitle(QStringLiteral("Colors"));
    dialog->setAccessibleName(dialog->windowTitle());
    connect(dialog, &QColorDialog::currentColorChanged, this, &SharedPanels::colourChosen);
    m_colours = dialog;
    followColourWells(*dialog);
    return m_colours;
}

void SharedPanels::followColourWells(QColorDialog& dialog)
{
    static const bool installed = [] {
        QAccessible::installFactory(colourWellAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    for (QWidget* well : dialog.findChildren<QWidget*>()) {
        const char* kind = well->metaObject()->className();
        if (qstrcmp(kind, "QWellArray") != 0 && qstrcmp(kind, "QColorWell") != 0)
            continue;
        well->setProperty(wellCurrentProperty, 0);
        connect(well, SIGNAL(currentChanged(int,int)), this, SLOT(colourCellReached(int,int)));
    }
    // The colour chosen, told as the dialog's value.
    connect(&dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& colour) {
        if (!m_colours)
            return;
        QAccessibleValueChangeEvent changed(m_colours, colour.name().toUpper());
        QAccessible::updateAccessibility(&changed);
        for (QWidget* well : m_colours->findChildren<QWidget*>()) {
            if (well->property(wellCurrentProperty).isValid()) {
                QAccessibleEvent selection(well, QAccessible::Selection);
                QAccessible::updateAccessibility(&selection);
            }
        }
    });
}

void SharedPanels::colourCellReached(int row, int column)
{
    auto* well = qobject_cast<QWidget*>(sender());
    if (!well)
        return;
    const WellShape shape = shapeOf(well);
    const int index = row + column * shape.rows;
    well->setProperty(wellCurrentProperty, index);
    if (well->hasFocus()) {
        QAccessibleEvent focus(well, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}

void SharedPanels::takeSizeField(QFontDialog& dialog)
{
    // The dialog's size field is its one editable line; it reads whole
    // numbers only (11.5 would be 115) and takes each keystroke as a size.
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        if (!edit->isReadOnly() && edit->validator())
            m_sizeField = edit;
    }
    if (!m_sizeField)
        return;
    QObject::disconnect(m_sizeField, SIGNAL(textChanged(QString)), &dialog, nullptr);
    m_sizeField->setValidator(nullptr);
    m_sizeField->setAccessibleName(QStringLiteral("Size"));
    connect(m_sizeField, &QLineEdit::returnPressed, this, &SharedPanels::sizeTyped);
    // A size refused says why under the lists, until the next one is typed.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        m_sizeRefusal = new QLabel(&dialog);
        m_sizeRefusal->setWordWrap(true);
        QPalette colours = m_sizeRefusal->palette();
        colours.setColor(QPalette::WindowText, Qt::red);
        m_sizeRefusal->setPalette(colours);
        m_sizeRefusal->hide();
        grid->addWidget(m_sizeRefusal, grid->rowCount(), 0, 1, grid->columnCount());
        connect(m_sizeField, &QLineEdit::textEdited, this, [this] { showSizeRefusal(QString()); });
    }
}

void SharedPanels::sizeTyped()
{
    const std::optional<Target> target = fontTarget();
    if (!m_sizeField || !target)
        return;
    const TypedNumber::Reading reading = TypedNumber::read(m_sizeField->text());
    QString refusal = reading.refusal;
    if (reading.value && (*reading.value < smallestSize || *reading.value > largestSize))
        refusal = QStringLiteral("A text's size is from %1 to %2 points.")
                      .arg(TypedNumber::write(smallestSize, 2), TypedNumber::write(largestSize, 2));
    showSizeRefusal(refusal);
    // What is not a size the program allows is refused, in words: the field
    // shows the text's size again.
    if (!refusal.isEmpty()) {
        showSize(target->shown, target->mixed.testFlag(TextAttribute::fontSize));
        return;
    }
    const double size = *reading.value;
    TextAttributeChange change{TextAttribute::fontSize, target->shown};
    change.value.fontSize = size;
    apply(*target, {change});
    TextAttributes shown = target->shown;
    shown.fontSize = size;
    showSize(shown, false);
}

void SharedPanels::showSizeRefusal(const QString& refusal)
{
    if (!m_sizeRefusal)
        return;
    m_sizeRefusal->setText(refusal);
    m_sizeRefusal->setAccessibleName(refusal);
    m_sizeRefusal->setVisible(!refusal.isEmpty());
}

std::optional<SharedPanels::Target> SharedPanels::fontTarget()
{
    Target target;
    if ((target.session = editedText(&target.document))) {
        target.shown = target.session->currentTextAttributes();
        target.mixed = target.session->mixedTextAttributes();
        return target;
    }
    if ((target.selected = selectedText())) {
        if (const auto attributes = target.selected->selectedTextAttributes()) {
            target.shown = attributes->first;
            target.mixed = attributes->second;
            return target;
        }
    }
    return std::nullopt;
}

void SharedPanels::apply(const Target& target, const QList<TextAttributeChange>& changes)
{
    if (target.selected) {
        if (m_pendingText != target.selected)
            m_pendingChanges.clear();
        m_pendingText = target.selected;
        const bool first = m_pendingChanges.isEmpty();
        m_pendingChanges += changes;
        if (first) {
            QTimer::singleShot(0, this, [this] {
                const QList<TextAttributeChange> changes = std::exchange(m_pendingChanges, {});
                if (m_pendingText)
                    m_pendingText->changeSelectedText(changes);
                // The panel shows what the text is now.
                m_followed.reset();
            });
        }
        return;
    }
    if (!m_center || !target.session)
        return;
    for (const TextAttributeChange& change : changes)
        SiteToolbarRequests::postTextAttributeChange(*m_center, target.document, target.session->siteID(), change);
}

TextEditing* SharedPanels::selectedText()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* editor = qobject_cast<EditorWindowController*>(widget);
        if (!editor || !editor->editorView())
            continue;
        TextEditing& editing = editor->editorView()->mainContent().textEditing();
        if (editing.selectedText())
            return &editing;
    }
    return nullptr;
}

void SharedPanels::showSize(const TextAttributes& shown, bool mixed)
{
    if (!m_sizeField)
        return;
    const QSignalBlocker quiet(m_sizeField);
    m_sizeField->setText(mixed || !(shown.fontSize > 0) ? QString() : TextFormatting::sizeText(shown.fontSize));
}

void SharedPanels::show(SharedPanel which, std::optional<QSize> size)
{
    QWidget* window = panel(which, true);
    m_followed.reset();
    followEditedText();
    if (which == SharedPanel::font)
        m_follow.start();
    if (size) {
        // Resizable, at the size asked, where it stands.
        window->setMinimumSize(0, 0);
        window->resize(*size);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

TextEditSession* SharedPanels::editedText(QObject** document)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* editor = qobject_cast<EditorWindowController*>(widget);
        if (!editor || !editor->editorView())
            continue;
        // The key window's text, never another window's typing.
        const TextEditing& editing = editor->editorView()->mainContent().textEditing();
        TextEditSession* session = editing.session();
        if (session && session->isEditing() && editing.isKeyEditorsDocument()) {
            if (document)
                *document = &editor->document().handler();
            return session;
        }
    }
    return nullptr;
}

void SharedPanels::followEditedText()
{
    const std::optional<Target> target = fontTarget();
    if (!target)
        return;
    const TextAttributes shown = target->shown;
    // Only what changed: the user may be typing a size in the panel.
    if (m_followed && *m_followed == shown)
        return;
    m_followed = shown;
    m_following = true;
    if (m_fonts) {
        m_fonts->setCurrentFont(panelFont(shown));
        m_shownFont = m_fonts->currentFont();
        showSize(shown, target->mixed.testFlag(TextAttribute::fontSize));
    }
    if (m_colours && shown.color.isValid())
        m_colours->setCurrentColor(shown.color);
    m_following = false;
}

QFont SharedPanels::panelFont(const TextAttributes& shown)
{
    // The panel lists installed families: a design's name ("Times-Bold",
    // "ZapfChancery") is shown as the family the text is drawn with, which
    // the panel would otherwise not find and replace by the windows' font.
    RichText::Attributes run;
    run.fontName = shown.fontName;
    run.bold = shown.isBold;
    run.italic = shown.isItalic;
    const double size = shown.fontSize > 0 ? shown.fontSize : 12.0;
    QFont font(QFontInfo(DesignFonts::font(run, size)).family());
    font.setBold(shown.isBold);
    font.setItalic(shown.isItalic);
    font.setPointSizeF(size);
    // The panel finds its style by name: the family's own name for this
    // weight and slant ("Book" where there is no "Regular"), or it shows the
    // first of its list.
    const QString style = styleOf(font.family(), shown.isBold, shown.isItalic);
    if (!style.isEmpty())
        font.setStyleName(style);
    return font;
}

QString SharedPanels::styleOf(const QString& family, bool bold, bool italic)
{
    const int weight = bold ? QFont::Bold : QFont::Normal;
    QString best;
    int bestScore = std::numeric_limits<int>::max();
    for (const QString& style : QFontDatabase::styles(family)) {
        // The slant first, then the weight nearest, and of those the family's
        // usual width rather than a condensed or expanded face.
        int score = (QFontDatabase::italic(family, style) != italic ? 100000 : 0)
                    + std::abs(QFontDatabase::weight(family, style) - weight) * 10;
        static const char* const widths[] = {"Condensed", "Narrow", "Compressed", "Expanded", "Extended", "Wide"};
        for (const char* width : widths) {
            if (style.contains(QLatin1String(width), Qt::CaseInsensitive))
                score += 50;
        }
        if (score < bestScore) {
            bestScore = score;
            best = style;
        }
    }
    return best;
}

void SharedPanels::fontChosen(const QFont& font)
{
    const QFont before = std::exchange(m_shownFont, font);
    if (m_following)
        return;
    const std::optional<Target> target = fontTarget();
    if (!target)
        return;
    // Each run of the selection takes the family or size picked, and keeps the rest.
    QList<TextAttributeChange> changes;
    TextAttributeChange change{TextAttribute::fontName, target->shown};
    if (font.family() != before.family() && !font.family().isEmpty()) {
        change.attribute = TextAttribute::fontName;
        change.value.fontName = font.family();
        changes << change;
    }
    if (font.pointSizeF() > 0 && std::abs(font.pointSizeF() - before.pointSizeF()) > 0.01) {
        change.attribute = TextAttribute::fontSize;
        change.value.fontSize = font.pointSizeF();
        changes << change;
    }
    // A style of the list: its weight and slant, each only when it changed.
    // A new family keeps the text's own: the panel then shows whichever
    // style heads that family's list, which the user did not pick.
    const bool familyChanged = font.family() != before.family();
    const bool bold = font.weight() >= QFont::DemiBold;
    if (!familyChanged && bold != (before.weight() >= QFont::DemiBold)) {
        change.attribute = TextAttribute::bold;
        change.value.isBold = bold;
        changes << change;
    }
    const bool italic = font.style() != QFont::StyleNormal;
    if (!familyChanged && italic != (before.style() != QFont::StyleNormal)) {
        change.attribute = TextAttribute::italic;
        change.value.isItalic = italic;
        changes << change;
    }
    if (!changes.isEmpty())
        apply(*target, changes);
    // The panel shows the style the text has in the family picked.
    if (familyChanged && m_fonts) {
        TextAttributes kept = target->shown;
        kept.fontName = font.family();
        const QString style = styleOf(font.family(), kept.isBold, kept.isItalic);
        if (!style.isEmpty() && style != QFontDatabase::styleString(font)) {
            QFont shown = font;
            shown.setStyleName(style);
            // Once the panel is done with the family's list it is showing.
            QTimer::singleShot(0, this, [this, shown] {
                if (!m_fonts || m_fonts->currentFont().family() != shown.family())
                    return;
                m_following = true;
                m_fonts->setCurrentFont(shown);
                m_shownFont = m_fonts->currentFont();
                m_following = false;
            });
        }
    }
}

void SharedPanels::colourChosen(const QColor& colour)
{
    if (m_following || !colour.isValid())
        return;
    // The edited text's selection, or the whole of the one selected text as
    // one step, as the font panel's choices go.
    const std::optional<Target> target = fontTarget();
    if (!target)
        return;
    TextAttributeChange change{TextAttribute::color, target->shown};
    change.value.color = colour;
    apply(*target, {change});
}

#include "moc_SharedPanels.cpp"
