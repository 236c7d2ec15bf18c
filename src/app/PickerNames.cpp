#include "app/PickerNames.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeySequence>
#include <QItemSelectionModel>
#include <QLineEdit>

namespace {

// The list's selected entry follows the choice shown, so a screen reader that
// reads the choice from the list hears what the box shows; a choice that is no
// entry (a zoom of 225%) selects none. Qt moves that selection only when the
// pop-up opens.
void selectShownEntry(QComboBox* box)
{
    QAbstractItemView* list = box->view();
    QItemSelectionModel* selection = list ? list->selectionModel() : nullptr;
    if (!selection)
        return;
    const QModelIndex shown = box->currentIndex() >= 0
                                  ? box->model()->index(box->currentIndex(), box->modelColumn(), box->rootModelIndex())
                                  : QModelIndex();
    if (shown.isValid()) {
        if (!selection->isSelected(shown) || selection->selectedIndexes().size() != 1)
            selection->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
    } else if (selection->hasSelection()) {
        selection->clear();
    }
}

// As Qt's own combo box interface (the list and, when editable, the field as
// children; the pop-up opened by "Press" and "ShowMenu"), with the name and
// the value kept apart. The choice shown is also its text (what the bus reads
// as a picker's text), the list's selected entry kept in step with it.
class PickerAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PickerAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox)
    {
        // A choice made in code, with the box's signals blocked too, reaches
        // the bus as a value change; the list follows on every change.
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] { selectShownEntry(box); });
        selectShownEntry(box);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            // The widget's accessible name, else its buddy label's text.
            const QString own = QAccessibleWidget::text(t);
            return own.isEmpty() ? shown() : own;
        }
        case QAccessible::Value: return shown();
        case QAccessible::Accelerator: return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view() && box()->view()->isVisible();
        state.editable = box()->isEditable();
        return state;
    }

    int childCount() const override { return box()->isEditable() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override
    {
        selectShownEntry(box());
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (box()->isEditable() && box()->lineEdit()->rect().contains(box()->lineEdit()->mapFromGlobal(QPoint(x, y))))
            return child(1);
        return nullptr;
    }

    // The field of an editable picker is where the typing goes.
    QAccessibleInterface* focusChild() const override
    {
        return box()->isEditable() ? child(1) : QAccessibleWidget::focusChild();
    }

    // A screen reader can also move the keyboard to it ("SetFocus").
    QStringList actionNames() const override { return {showMenuAction(), pressAction(), setFocusAction()}; }

    void doAction(const QString& action) override
    {
        if (action == setFocusAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (action != showMenuAction() && action != pressAction())
            return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The text: the choice as shown, read only (an editable picker's field is
    // its own text child, where the typing goes).
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = shown();
        if (endOffset < 0 || endOffset > all.size())
            endOffset = int(all.size());
        startOffset = qBound(0, startOffset, endOffset);
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    // What the box shows: the field's text, the chosen entry, or with none
    // chosen the text it shows in its place (a zoom between the entries).
    QString shown() const
    {
        if (box()->isEditable())
            return box()->lineEdit()->text();
        return box()->currentIndex() >= 0 ? box()->currentText() : box()->placeholderText();
    }
};

} // namespace

QAccessibleInterface* PickerNames::interfaceFor(const QString& className, QObject* object)
{
    if (className != QLatin1String("QComboBox") || !object || !object->isWidgetType())
        return nullptr;
    auto* box = qobject_cast<QComboBox*>(object);
    return box ? new PickerAccessible(box) : nullptr;
}

void PickerNames::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&PickerNames::interfaceFor);
        return true;
    }();
    Q_UNUSED(installed);
}
