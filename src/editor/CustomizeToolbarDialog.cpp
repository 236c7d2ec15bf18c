/*
 * Edits the order and choice of toolbar items through two list widgets. The shared arrangement
 * holds the real state: each edit copies its identifiers, changes the copy and writes it back, and
 * fill, run on the arrangement's changed signal, rebuilds both lists from it. Row numbers in the
 * toolbar list are used directly as indexes into the identifiers, so the two must stay in the same
 * order.
 */
#include "editor/CustomizeToolbarDialog.h"

#include "editor/EditorToolbarItems.h"
#include "editor/ResourceIcons.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The identifier travels in UserRole, which addSelected reads back; the text is only for display.
// The item has no owner until a list takes it through addItem.
QListWidgetItem* listItem(const QString& id)
{
    auto* item = new QListWidgetItem(EditorToolbarItems::displayName(id));
    // An identifier that find knows no button for is listed by name alone, with no icon.
    if (const EditorToolbarItem* button = EditorToolbarItems::find(id))
        item->setIcon(ResourceIcons::icon(button->iconPath()));
    item->setData(Qt::UserRole, id);
    return item;
}

QListWidget* namedList(const QString& name, QLabel* label)
{
    auto* list = new QListWidget;
    list->setObjectName(name);
    list->setAccessibleName(name);
    list->setIconSize(QSize(24, 24));
    label->setBuddy(list);
    return list;
}

QPushButton* namedButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(text);
    button->setAccessibleName(text);
    // In a dialog a focused push button would otherwise become the default, and Enter would press
    // it instead of Done.
    button->setAutoDefault(false);
    return button;
}

} // namespace

CustomizeToolbarDialog::CustomizeToolbarDialog(EditorToolbarArrangement& arrangement, QWidget* parent)
    : QDialog(parent), m_arrangement(arrangement)
{
    setWindowTitle(QStringLiteral("Customize Toolbar"));
    setAccessibleName(QStringLiteral("Customize Toolbar"));

    auto* toolbarLabel = new QLabel(QStringLiteral("Toolbar Items"));
    auto* availableLabel = new QLabel(QStringLiteral("Available Items"));
    m_toolbarItems = namedList(QStringLiteral("Toolbar Items"), toolbarLabel);
    m_availableItems = namedList(QStringLiteral("Available Items"), availableLabel);
    m_add = namedButton(QStringLiteral("Add"));
    m_remove = namedButton(QStringLiteral("Remove"));
    m_moveUp = namedButton(QStringLiteral("Move Up"));
    m_moveDown = namedButton(QStringLiteral("Move Down"));
    QPushButton* useDefault = namedButton(QStringLiteral("Use Default Set"));
    QPushButton* done = namedButton(QStringLiteral("Done"));
    done->setDefault(true);

    auto* toolbarColumn = new QVBoxLayout;
    toolbarColumn->addWidget(toolbarLabel);
    toolbarColumn->addWidget(m_toolbarItems);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton* button : {m_add, m_remove, m_moveUp, m_moveDown})
        middle->addWidget(button);
    middle->addStretch();
    auto* availableColumn = new QVBoxLayout;
    availableColumn->addWidget(availableLabel);
    availableColumn->addWidget(m_availableItems);
    auto* lists = new QHBoxLayout;
    lists->addLayout(toolbarColumn);
    lists->addLayout(middle);
    lists->addLayout(availableColumn);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(useDefault);
    bottom->addStretch();
    bottom->addWidget(done);
    // The widgets above were made without a parent; they become the dialog's children, and are
    // deleted with it, once their layouts are joined to this one.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(bottom);

    connect(m_add, &QPushButton::clicked, this, &CustomizeToolbarDialog::addSelected);
    connect(m_remove, &QPushButton::clicked, this, &CustomizeToolbarDialog::removeSelected);
    connect(m_moveUp, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(m_moveDown, &QPushButton::clicked, this, [this] { moveSelected(1); });
    // Goes straight to the arrangement; the lists here follow through its changed signal.
    connect(useDefault, &QPushButton::clicked, &m_arrangement, &EditorToolbarArrangement::useDefaultSet);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_availableItems, &QListWidget::itemDoubleClicked, this, &CustomizeToolbarDialog::addSelected);
    connect(m_toolbarItems, &QListWidget::currentRowChanged, this, &CustomizeToolbarDialog::updateButtons);
    connect(m_availableItems, &QListWidget::currentRowChanged, this, &CustomizeToolbarDialog::updateButtons);
    // Another window's dialog, or "Use Default Set", changes what is listed.
    connect(&m_arrangement, &EditorToolbarArrangement::changed, this, &CustomizeToolbarDialog::fill);
    fill();
    resize(520, 420);
}

void CustomizeToolbarDialog::fill()
{
    // Read before clear(), which leaves a list with no current row.
    const int toolbarRow = m_toolbarItems->currentRow();
    const int availableRow = m_availableItems->currentRow();
    const QStringList shown = m_arrangement.identifiers();
    m_toolbarItems->clear();
    for (const QString& id : shown)
        m_toolbarItems->addItem(listItem(id));
    m_availableItems->clear();
    for (const QString& id : EditorToolbarItems::allowedIdentifiers()) {
        const bool gap = id == EditorToolbarItems::space || id == EditorToolbarItems::flexibleSpace;
        if (gap || !shown.contains(id))
            m_availableItems->addItem(listItem(id));
    }
    // Keeps the same row number, or the last row if the list got shorter: row 4 of five items
    // becomes row 3 when four are left. With no row chosen, or an empty list, the result is -1,
    // which selects nothing.
    m_toolbarItems->setCurrentRow(std::min(toolbarRow, m_toolbarItems->count() - 1));
    m_availableItems->setCurrentRow(std::min(availableRow, m_availableItems->count() - 1));
    // Needed even though row changes call it too: a row that stays the same sends no signal, while
    // the item count that Move Down depends on may have changed.
    updateButtons();
}

void CustomizeToolbarDialog::updateButtons()
{
    // The row is -1 when nothing is current. With a single item at row 0 neither move is possible,
    // so both move buttons are off.
    const int row = m_toolbarItems->currentRow();
    m_add->setEnabled(m_availableItems->currentItem() != nullptr);
    m_remove->setEnabled(row >= 0);
    m_moveUp->setEnabled(row > 0);
    m_moveDown->setEnabled(row >= 0 && row + 1 < m_toolbarItems->count());
}

void CustomizeToolbarDialog::addSelected()
{
    // Double-clicking and the Add button both come here, so the current item decides what is
    // added.
    const QListWidgetItem* chosen = m_availableItems->currentItem();
    if (!chosen)
        return;
    QStringList ids = m_arrangement.identifiers();
    // After the toolbar's current item, or at the end.
    const int at = m_toolbarItems->currentRow() >= 0 ? m_toolbarItems->currentRow() + 1 : int(ids.size());
    // The identifier is copied out before the arrangement is written, because a rebuild by fill
    // deletes the item that chosen points to.
    ids.insert(at, chosen->data(Qt::UserRole).toString());
    m_toolbarItems->setCurrentRow(at);
    m_arrangement.setIdentifiers(ids);
}

void CustomizeToolbarDialog::removeSelected()
{
    // Since fill keeps the row number, the item after the removed one becomes current: taking B
    // from A, B, C leaves row 1 on C, and taking C as well falls back to A.
    const int row = m_toolbarItems->currentRow();
    QStringList ids = m_arrangement.identifiers();
    if (row < 0 || row >= ids.size())
        return;
    ids.removeAt(row);
    m_arrangement.setIdentifiers(ids);
}

void CustomizeToolbarDialog::moveSelected(int by)
{
    const int row = m_toolbarItems->currentRow();
    QStringList ids = m_arrangement.identifiers();
    // A step is -1 for up and 1 for down; one that would leave the list changes nothing.
    const int to = row + by;
    if (row < 0 || row >= ids.size() || to < 0 || to >= ids.size())
        return;
    ids.move(row, to);
    // Set before the arrangement is written, so that fill reads the new row and the moved item
    // stays current. Moving C up in A, B, C selects row 1, and the rebuilt list A, C, B has C
    // there.
    m_toolbarItems->setCurrentRow(to);
    m_arrangement.setIdentifiers(ids);
}

#include "moc_CustomizeToolbarDialog.cpp"
