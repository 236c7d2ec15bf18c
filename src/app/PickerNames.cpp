#include "app/PickerNames.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>

namespace {

// As Qt's own combo box interface (the list and, when editable, the field as
// children; the pop-up opened by "Press" and "ShowMenu"), with the name and
// the value kept apart.
class PickerAccessible : public QAccessibleWidget {
public:
    explicit PickerAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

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

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QString shown() const { return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText(); }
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
