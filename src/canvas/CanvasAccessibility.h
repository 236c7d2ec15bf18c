#pragma once

#include <QAccessible>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class CanvasView;
class QGraphicsItem;
class QGraphicsTextItem;
class SiteItem;

// The page as a screen reader reads it (made by the view's owner, as the
// view's child): the canvas view holds one child, the
// page shown (named as the page list names it: "Front", "Inside Left"), whose
// children are the page's objects in its order, each named from what it
// shows ("Text: Happy Birthday!", "Picture: Balloons", "Photo frame, empty").
// A text reads its words, and while it is typed into it is an editable text
// with its caret. The objects are no QObjects: their interfaces are made here
// and registered with the accessibility cache under their site's id, and
// forgotten when their site leaves the page or the page changes.
//
// What a screen reader hears follows the canvas: the selection's change as
// the objects' selected state, the keyboard's object (the one typed into, the
// one selected, else the page) as a focus event while the view has the
// focus, the typing as text and caret events, and another page as the focus
// moving to it.
class CanvasAccessibility : public QObject {
    Q_OBJECT
public:
    explicit CanvasAccessibility(CanvasView& view);
    ~CanvasAccessibility() override;

    // The page's name, as the page list shows it; another name while the
    // view has the focus is told as the focus moving to the page.
    void setPageName(const QString& name);
    const QString& pageName() const { return m_pageName; }

    // The view took the focus: the object the keyboard acts on is told.
    void viewFocused();

    // The interfaces of the page and of one object of it (made once, kept
    // until the object or the page goes); null without such an object.
    QAccessibleInterface* pageInterface();
    QAccessibleInterface* objectInterface(const QString& siteID);
    // The ids of the page's objects in the page's order (which Tab walks),
    // as of its last build.
    const QStringList& objectOrder() const;
    // The site of an object's interface; empty for any other.
    QString siteOf(const QAccessibleInterface* iface) const;
    // The object the keyboard acts on: the text typed into, else the
    // frontmost selected, else the selection's first; none: the page.
    SiteItem* keyboardObject() const;
    bool isSelected(const QString& siteID) const;
    // The editor of the text typed into, when `siteID` is being typed into.
    QGraphicsTextItem* editorOf(const QString& siteID) const;
    CanvasView& view() const { return m_view; }

    // What a screen reader hears an object named: its kind and what it shows.
    static QString objectName(const SiteItem& item);

    // A change of the selection of more objects than this is told as one.
    static constexpr qsizetype objectsToldOneByOne = 64;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Compares the page, selection and keyboard object with those last told
    // and tells what changed.
    void sync();
    void forgetObjects();
    void focusItemChanged(QGraphicsItem* now);
    void tellFocus(QAccessibleInterface* iface);

    CanvasView& m_view;
    QString m_pageName;
    int m_panel = -1;
    QAccessible::Id m_pageId = 0;
    QHash<QString, QAccessible::Id> m_objectIds;
    QSet<QString> m_selected;
    // The object (or, empty, the page) last told as focused.
    std::optional<QString> m_focused;
    // The ids of the page's objects in its order, as of the last build.
    mutable std::optional<QStringList> m_order;
    QPointer<QGraphicsTextItem> m_editor;
    QMetaObject::Connection m_editorChanges;
    QMetaObject::Connection m_editorCaret;
};
