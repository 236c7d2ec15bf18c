/*
 * Shows one set of text attributes in two rows of controls and reports what the user changes.
 * State lives in m_attributes, the values of the first character, and m_mixed, the attributes that
 * differ within the text. Values from outside enter through setAttributes and are shown without a
 * signal. User actions go through userChanged, which sets one value for the whole text, or
 * userStepped, which reports a relative step; both update the state, refresh the controls and then
 * emit attributeChanged. The m_showing flag separates the two directions, because refreshing a
 * control can fire the same signals as using it.
 */
#include "editor/TextFormattingToolbar.h"

#include "editor/ToolbarControls.h"
#include "text/FontFamilies.h"
#include "text/TextFormatting.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

namespace {

// Two rows without spacing or margins between them make the toolbar 70 high.
constexpr int rowHeight = 35;

// The families with each row in its own face, shared by every toolbar of the
// run: building it is what costs, a combo box only points at it.
struct FamilyModel {
    // Owned by the application object, not by this struct or by a combo box.
    QStandardItemModel* model = nullptr;
    // Row of a family by its name, so showAttributes can select it without searching the model.
    QHash<QString, int> rows;
};

// Built at the first call, which needs a running QApplication for the parent and the fonts; later
// calls return the same object.
const FamilyModel& familyModel()
{
    static FamilyModel shared = [] {
        FamilyModel made;
        made.model = new QStandardItemModel(qApp);
        const QStringList& families = TextFormattingToolbar::fontFamilies();
        made.model->setRowCount(int(families.size()));
        for (int row = 0; row < families.size(); ++row) {
            auto* item = new QStandardItem(families[row]);
            QFont face(families[row]);
            face.setPointSizeF(13);
            item->setFont(face);
            // The plain family name, which the handler for the combo box reads back when a row is
            // chosen.
            item->setData(families[row], Qt::UserRole);
            item->setEditable(false);
            made.model->setItem(row, item);
            made.rows.insert(families[row], row);
        }
        return made;
    }();
    return shared;
}

// Our own glyphs for the style and alignment buttons.
QIcon glyphIcon(const std::function<void(QPainter&)>& draw)
{
    // The pixmap is 36 pixels wide and the painter scaled by 2, so callers draw on an 18 by 18
    // field that stays sharp on dense screens.
    QPixmap pixmap(QSize(36, 36));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    draw(painter);
    painter.end();
    // Set only after painting. A painter opened on a pixmap with ratio 2 scales by itself, and
    // together with the scale above the glyph would come out twice too large.
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// Underline and strike are drawn as lines of their own, not through the font. Both are centred on
// x = 9, the middle of the 18 wide field.
QIcon letterIcon(QChar letter, bool bold, bool italic, bool underline, bool strike)
{
    return glyphIcon([=](QPainter& p) {
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(14);
        font.setBold(bold);
        font.setItalic(italic);
        p.setFont(font);
        p.setPen(QColor(40, 40, 40));
        p.drawText(QRectF(0, 0, 18, 16), Qt::AlignCenter, QString(letter));
        p.setPen(QPen(QColor(40, 40, 40), 1.3));
        if (underline)
            p.drawLine(QPointF(4.5, 16), QPointF(13.5, 16));
        if (strike)
            p.drawLine(QPointF(3.5, 8.5), QPointF(14.5, 8.5));
    });
}

QIcon alignmentIcon(RichText::Alignment alignment)
{
    return glyphIcon([=](QPainter& p) {
        p.setPen(QPen(QColor(40, 40, 40), 1.4, Qt::SolidLine, Qt::RoundCap));
        const double widths[] = {12, 8, 12, 6};
        for (int i = 0; i < 4; ++i) {
            const double y = 4.5 + i * 3;
            const double w = alignment == RichText::Alignment::Justified ? 12 : widths[i];
            double x = 3;
            if (alignment == RichText::Alignment::Center)
                x = 9 - w / 2;
            else if (alignment == RichText::Alignment::Right)
                x = 15 - w;
            p.drawLine(QPointF(x, y), QPointF(x + w, y));
        }
    });
}

QToolButton* toggle(const QString& name, const QIcon& icon, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(25, 25);
    // Not just for screen readers: styleButton finds its button by this name.
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

QHBoxLayout* row(QVBoxLayout* into, QWidget* parent)
{
    // The returned layout belongs to this bar, which is already in the column, so the caller only
    // has to fill it.
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(rowHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(7);
    into->addWidget(bar);
    return layout;
}

QString formatSpacing(double kerning)
{
    // One decimal with a point whatever the locale: 2 is shown as 2.0.
    return QString::asprintf("%.1f", kerning);
}

QString formatSize(double size)
{
    // As it is: whole points without a point, 11.5 as 11.5.
    return TextFormatting::sizeText(size) + QStringLiteral(" pt");
}

} // namespace

const QStringList& TextFormattingToolbar::fontFamilies()
{
    // Computed once, so fonts installed while the program runs do not appear. The shared model is
    // built from this same list.
    static const QStringList families = FontFamilies::offered(QFontDatabase::families());
    return families;
}

// The order matters: the controls are made, then filled by showAttributes, then connected, and the
// size is fixed last, when the labels already have their text.
TextFormattingToolbar::TextFormattingToolbar(const TextAttributes& attributes, QWidget* parent)
    : QWidget(parent), m_attributes(attributes)
{
    setAccessibleName(QStringLiteral("Text Formatting Toolbar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    // Row 1: family, size, styles, spacing.
    QHBoxLayout* first = row(rows, this);
    first->addStretch(1);
    m_family = new QComboBox(this);
    m_family->setAccessibleName(QStringLiteral("Font Family"));
    m_family->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_family->setMinimumContentsLength(10);
    m_family->setMinimumWidth(100);
    m_family->setMaximumWidth(150);
    m_family->setModel(familyModel().model);
    m_family->setMaxVisibleItems(16);
    // The placeholder carries a real value here, the name of a family without a row, so it gets
    // the colour of normal text instead of the dimmed one.
    QPalette familyText = m_family->palette();
    familyText.setColor(QPalette::PlaceholderText, familyText.color(QPalette::ButtonText));
    m_family->setPalette(familyText);
    first->addWidget(m_family);
    first->addWidget(toolbarDivider(this));
    // The layout already puts 7 between neighbours, so this adds 1 to make a gap of 8.
    first->addSpacing(8 - first->spacing());
    m_size = new ToolbarStepper(minimumSize, maximumSize, 1, this);
    m_size->setAccessibleName(QStringLiteral("Font Size"));
    first->addWidget(m_size);
    m_sizeText = new QLabel(this);
    // The label is emptied when sizes are mixed; the minimum width keeps its place in the row.
    m_sizeText->setMinimumWidth(40);
    m_sizeText->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    first->addWidget(m_sizeText);
    first->addWidget(toolbarDivider(this));
    auto* styles = new QHBoxLayout;
    styles->setSpacing(0);
    styles->setContentsMargins(4, 0, 4, 0);
    m_bold = toggle(QStringLiteral("Bold"), letterIcon(QLatin1Char('B'), true, false, false, false), this);
    m_italic = toggle(QStringLiteral("Italic"), letterIcon(QLatin1Char('I'), false, true, false, false), this);
    m_underline = toggle(QStringLiteral("Underline"), letterIcon(QLatin1Char('U'), false, false, true, false), this);
    m_strikethrough =
        toggle(QStringLiteral("Strikethrough"), letterIcon(QLatin1Char('S'), false, false, false, true), this);
    for (QAbstractButton* b : {m_bold, m_italic, m_underline, m_strikethrough})
        styles->addWidget(b);
    first->addLayout(styles);
    first->addWidget(toolbarDivider(this));
    auto* spacing = new QHBoxLayout;
    spacing->setSpacing(2);
    auto* spacingCaption = new QLabel(QStringLiteral("Spacing:"), this);
    {
        QFont font = spacingCaption->font();
        // Smaller than the normal font but not below 7 points: 10 becomes 8.5, while 8 would
        // become 6.8 and is held at 7. A font sized in pixels reports -1 points and also ends at
        // 7.
        font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.85));
        spacingCaption->setFont(font);
        QPalette grey = spacingCaption->palette();
        grey.setColor(QPalette::WindowText, grey.color(QPalette::PlaceholderText));
        spacingCaption->setPalette(grey);
    }
    spacing->addWidget(spacingCaption);
    m_spacing = new ToolbarStepper(minimumSpacing, maximumSpacing, spacingStep, this);
    m_spacing->setAccessibleName(QStringLiteral("Character Spacing"));
    spacing->addWidget(m_spacing);
    m_spacingText = new QLabel(this);
    {
        QFont font = m_spacingText->font();
        font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.8));
        m_spacingText->setFont(font);
    }
    // A fixed width with right alignment keeps the digits from shifting the row as the value
    // changes or goes blank.
    m_spacingText->setFixedWidth(24);
    m_spacingText->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    spacing->addWidget(m_spacingText);
    first->addLayout(spacing);
    first->addStretch(1);

    // Row 2: alignment and the two colours.
    QHBoxLayout* second = row(rows, this);
    second->addStretch(1);
    m_alignmentBox = new QWidget(this);
    m_alignmentBox->setAccessibleName(QStringLiteral("Text Alignment"));
    auto* alignments = new QHBoxLayout(m_alignmentBox);
    alignments->setContentsMargins(0, 0, 0, 0);
    alignments->setSpacing(0);
    m_alignment = new QButtonGroup(this);
    m_alignment->setExclusive(true);
    const std::pair<RichText::Alignment, const char*> segments[] = {{RichText::Alignment::Left, "Left"},
                                                                    {RichText::Alignment::Center, "Center"},
                                                                    {RichText::Alignment::Right, "Right"},
                                                                    {RichText::Alignment::Justified, "Justified"}};
    for (const auto& [alignment, name] : segments) {
        QToolButton* button = toggle(QString::fromLatin1(name), alignmentIcon(alignment), m_alignmentBox);
        // Replaces the 25 by 25 set in toggle; four of these take 112, within the limits of the
        // box below.
        button->setFixedSize(28, 25);
        // The id is the enum value itself. alignmentButton and showAttributes look buttons up by
        // it, and the idToggled handler casts it back.
        m_alignment->addButton(button, int(alignment));
        alignments->addWidget(button);
    }
    m_alignmentBox->setMinimumWidth(100);
    m_alignmentBox->setMaximumWidth(150);
    second->addWidget(m_alignmentBox);
    second->addWidget(toolbarDivider(this));
    second->addWidget(toolbarCaption(QStringLiteral("Font Color"), 40, this));
    m_color = new ToolbarColorWell(QStringLiteral("Font Color"), false, this);
    second->addWidget(m_color);
    second->addWidget(toolbarDivider(this));
    second->addWidget(toolbarCaption(QStringLiteral("Highlight Color"), 50, this));
    m_highlight = new ToolbarColorWell(QStringLiteral("Highlight Color"), true, this);
    second->addWidget(m_highlight);
    second->addStretch(1);

    showAttributes();

    // Only what the user does is reported.
    connect(m_family, &QComboBox::activated, this, [this](int index) {
        // activated also comes when the row already selected is picked again; userChanged drops
        // that unless the family was mixed.
        const QString family = m_family->itemData(index, Qt::UserRole).toString();
        userChanged(TextAttribute::fontName, [&](TextAttributes& a) { a.fontName = family; });
    });
    connect(m_size, &ToolbarStepper::stepped, this, [this](double size, int steps) {
        // Passes the new value for the first character together with the signed distance, here
        // steps times one point, which the other runs need.
        userStepped(TextAttribute::fontSize, size, steps * 1.0, minimumSize, maximumSize);
    });
    connect(m_spacing, &ToolbarStepper::stepped, this, [this](double kerning, int steps) {
        userStepped(TextAttribute::kerning, kerning, steps * spacingStep, minimumSpacing, maximumSpacing);
    });
    // Ties a button to its attribute and to the member that holds its value, so one handler serves
    // the four styles.
    const std::tuple<QAbstractButton*, TextAttribute, bool TextAttributes::*> flags[] = {
        {m_bold, TextAttribute::bold, &TextAttributes::isBold},
        {m_italic, TextAttribute::italic, &TextAttributes::isItalic},
        {m_underline, TextAttribute::underline, &TextAttributes::isUnderline},
        {m_strikethrough, TextAttribute::strikethrough, &TextAttributes::isStrikethrough}};
    // On the toggle, not the click: a screen reader's "Toggle" checks the
    // button without clicking it. What showAttributes checks is not the user's.
    for (const auto& [button, attribute, flag] : flags) {
        // Captured by copies of their own: clang before 16 cannot capture a structured binding.
        connect(button, &QAbstractButton::toggled, this, [this, attribute = attribute, flag = flag](bool checked) {
            userChanged(attribute, [&](TextAttributes& a) { a.*flag = checked; });
        });
    }
    connect(m_alignment, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // In an exclusive group a change toggles two buttons, the old one off and the new one on.
        // Only the second is reported, otherwise one click would count twice.
        if (checked)
            userChanged(TextAttribute::alignment, [&](TextAttributes& a) { a.alignment = RichText::Alignment(id); });
    });
    connect(m_color, &ToolbarColorWell::colorChosen, this, [this](const QColor& c) {
        userChanged(TextAttribute::color, [&](TextAttributes& a) { a.color = c; });
    });
    connect(m_highlight, &ToolbarColorWell::colorChosen, this, [this](const QColor& c) {
        userChanged(TextAttribute::highlightColor, [&](TextAttributes& a) { a.highlightColor = c; });
    });

    // The size stays as it is from here on, whatever later attributes show. The overlay centres
    // the toolbar by this size.
    setFixedSize(sizeHint());
}

QAbstractButton* TextFormattingToolbar::styleButton(const QString& name) const
{
    for (QAbstractButton* b : {m_bold, m_italic, m_underline, m_strikethrough}) {
        if (b->accessibleName() == name)
            return b;
    }
    // Reached for a name that is none of the four styles.
    return nullptr;
}

QAbstractButton* TextFormattingToolbar::alignmentButton(RichText::Alignment alignment) const
{
    // Null for an alignment that has no button of its own.
    return m_alignment->button(int(alignment));
}

void TextFormattingToolbar::setAttributes(const TextAttributes& attributes, TextAttributeSet mixed)
{
    // Both have to be equal: the same first character with a different mixed set still changes
    // what the controls show.
    if (attributes == m_attributes && mixed == m_mixed)
        return;
    m_attributes = attributes;
    m_mixed = mixed;
    showAttributes();
}

// Applies one absolute value chosen by the user. Take text that is partly bold and starts bold:
// the button is shown unchecked, and pressing it sets isBold to true, which it already was. The
// mixed flag is what lets this through, so the rest of the text becomes bold too.
void TextFormattingToolbar::userChanged(TextAttribute attribute,
                                        const std::function<void(TextAttributes&)>& change)
{
    if (m_showing)
        return;
    // Changed on a copy, so the result can be compared with the state before.
    TextAttributes changed = m_attributes;
    change(changed);
    // A value of the first character's is still news to the others.
    if (changed == m_attributes && !m_mixed.testFlag(attribute))
        return;
    m_attributes = changed;
    // The chosen value now holds for the whole text, so the attribute is no longer mixed.
    m_mixed.setFlag(attribute, false);
    showAttributes();
    // Emitted last, so a receiver that calls setAttributes in reply meets a finished state and not
    // a half-refreshed one.
    emit attributeChanged({attribute, m_attributes});
}

// Unlike userChanged it leaves the mixed flag alone: runs of 12 and 18 points stepped by 1 become
// 13 and 19 and still differ, so the label stays empty. The limits travel with the change so that
// the receiver can hold the other runs to them. An attribute other than fontSize is treated as
// kerning.
void TextFormattingToolbar::userStepped(TextAttribute attribute, double value, double step, double minimum,
                                        double maximum)
{
    if (m_showing)
        return;
    // The arrows follow the first character; the other runs step from their own values.
    (attribute == TextAttribute::fontSize ? m_attributes.fontSize : m_attributes.kerning) = value;
    showAttributes();
    emit attributeChanged({attribute, m_attributes, step, minimum, maximum});
}

void TextFormattingToolbar::showAttributes()
{
    // Checking a button below emits toggled, which would come back through userChanged as if the
    // user had done it. The flag has to be cleared at the end on whatever path leaves this method,
    // or later user actions would be ignored.
    m_showing = true;
    const FamilyModel& families = familyModel();
    const auto mixed = [this](TextAttribute attribute) { return m_mixed.testFlag(attribute); };
    // A family that is not installed selects no row; the box still names the
    // family the text is drawn with (Helvetica, through its stand-in).
    const bool oneFamily = !mixed(TextAttribute::fontName);
    m_family->setPlaceholderText(oneFamily ? FontFamilies::shown(m_attributes.fontName) : QString());
    // -1 selects no row, which makes the box show its placeholder: the family's name if there is
    // one family, nothing if there are several.
    m_family->setCurrentIndex(oneFamily ? families.rows.value(m_attributes.fontName, -1) : -1);
    // The stepper gets the first character's value even when sizes are mixed, because the arrows
    // count from it; only the label goes blank.
    m_size->setValue(m_attributes.fontSize);
    m_sizeText->setText(mixed(TextAttribute::fontSize) ? QString() : formatSize(m_attributes.fontSize));
    // A mixed style is shown unchecked, so the next press switches it on for the whole text.
    m_bold->setChecked(m_attributes.isBold && !mixed(TextAttribute::bold));
    m_italic->setChecked(m_attributes.isItalic && !mixed(TextAttribute::italic));
    m_underline->setChecked(m_attributes.isUnderline && !mixed(TextAttribute::underline));
    m_strikethrough->setChecked(m_attributes.isStrikethrough && !mixed(TextAttribute::strikethrough));
    m_spacing->setValue(m_attributes.kerning);
    m_spacingText->setText(mixed(TextAttribute::kerning) ? QString() : formatSpacing(m_attributes.kerning));
    // Null when the alignment has no button, which then takes the same branch as a mixed one.
    QAbstractButton* aligned = m_alignment->button(int(m_attributes.alignment));
    if (aligned && !mixed(TextAttribute::alignment)) {
        aligned->setChecked(true);
    } else {
        // Natural alignment, or several, checks none of the four.
        m_alignment->setExclusive(false);
        // An exclusive group refuses to uncheck its checked button, so the rule is lifted for this
        // loop and restored after it.
        for (QAbstractButton* b : m_alignment->buttons())
            b->setChecked(false);
        m_alignment->setExclusive(true);
    }
    // An invalid colour stands for several colours at once.
    m_color->setColor(mixed(TextAttribute::color) ? QColor() : m_attributes.color);
    m_highlight->setColor(mixed(TextAttribute::highlightColor) ? QColor() : m_attributes.highlightColor);
    m_showing = false;
}

void TextFormattingToolbar::paintEvent(QPaintEvent*)
{
    // The bar's material: a light, slightly translucent ground with a hairline.
    paintToolbarGround(*this);
}

#include "moc_TextFormattingToolbar.cpp"
