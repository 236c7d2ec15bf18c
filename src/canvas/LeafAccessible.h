#pragma once

#include <QAccessibleInterface>

// An accessible entry drawn by its owner rather than a widget of its own (an
// object on the page, a cell of a colour grid): no QObject behind it, no
// children, and no text a screen reader may set.
class LeafAccessible : public QAccessibleInterface {
public:
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
};
