#include "editor/EditorToolbarItems.h"

#include "platform/SettingsStore.h"

#include <QSet>

QString EditorToolbarItem::accessibleName() const
{
    return label.isEmpty() ? QStringLiteral("Tallowby Logo") : label;
}

QString EditorToolbarItem::iconPath() const
{
    return QStringLiteral(":/toolbar/") + image + QStringLiteral(".svg");
}

namespace EditorToolbarItems {

const QList<EditorToolbarItem>& items()
{
    static const QList<EditorToolbarItem> table = {
        {QStringLiteral("new"), QStringLiteral("toolbaritem_new"), QStringLiteral("New")},
        {QStringLiteral("open"), QStringLiteral("toolbaritem_open"), QStringLiteral("Open")},
        {QStringLiteral("save"), QStringLiteral("toolbaritem_save"), QStringLiteral("Save")},
        {QStringLiteral("print"), QStringLiteral("toolbaritem_print"), QStringLiteral("Print")},
        {QStringLiteral("graphics"), QStringLiteral("toolbaritem_insertgraphic"), QStringLiteral("Graphics")},
        {QStringLiteral("text"), QStringLiteral("toolbaritem_inserttext"), QStringLiteral("Text")},
        {QStringLiteral("shapes"), QStringLiteral("toolbaritem_insertshapes"), QStringLiteral("Shapes")},
        {QStringLiteral("cut"), QStringLiteral("toolbaritem_cut"), QStringLiteral("Cut")},
        {QStringLiteral("copy"), QStringLiteral("toolbaritem_copy"), QStringLiteral("Copy")},
        {QStringLiteral("paste"), QStringLiteral("toolbaritem_paste"), QStringLiteral("Paste")},
        {QStringLiteral("undo"), QStringLiteral("toolbaritem_undo"), QStringLiteral("Undo")},
        {QStringLiteral("redo"), QStringLiteral("toolbaritem_redo"), QStringLiteral("Redo")},
        {QStringLiteral("frame"), QStringLiteral("toolbaritem_frame"), QStringLiteral("Frame")},
        {QStringLiteral("arc_up"), QStringLiteral("toolbaritem_arc_up"), QStringLiteral("Arc Up")},
        {QStringLiteral("arc_down"), QStringLiteral("toolbaritem_arc_down"), QStringLiteral("Arc Down")},
        {QStringLiteral("tlwlogo"), QStringLiteral("toolbaritem_tlwlogo"), QString()},
    };
    return table;
}

const EditorToolbarItem* find(const QString& id)
{
    for (const EditorToolbarItem& item : items()) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

QStringList defaultIdentifiers()
{
    return {QStringLiteral("new"),    QStringLiteral("open"),     QStringLiteral("save"),  QStringLiteral("print"),
            space,                    QStringLiteral("graphics"), QStringLiteral("text"),  QStringLiteral("shapes"),
            space,                    QStringLiteral("cut"),      QStringLiteral("copy"),  QStringLiteral("paste"),
            space,                    QStringLiteral("undo"),     QStringLiteral("redo"),  space,
            QStringLiteral("frame"),  QStringLiteral("arc_up"),   QStringLiteral("arc_down"), flexibleSpace,
            QStringLiteral("tlwlogo")};
}

QStringList allowedIdentifiers()
{
    QStringList ids;
    for (const EditorToolbarItem& item : items())
        ids << item.id;
    return ids << space << flexibleSpace;
}

QStringList sanitized(const QStringList& ids)
{
    QStringList kept;
    QSet<QString> buttons;
    for (const QString& id : ids) {
        if (id == space || id == flexibleSpace) {
            kept << id;
        } else if (find(id) && !buttons.contains(id)) {
            buttons.insert(id);
            kept << id;
        }
    }
    return kept;
}

QString displayName(const QString& id)
{
    if (id == space)
        return QStringLiteral("Space");
    if (id == flexibleSpace)
        return QStringLiteral("Flexible Space");
    const EditorToolbarItem* item = find(id);
    return item ? item->accessibleName() : id;
}

bool isEnabled(const QString& id, const State& state)
{
    const bool base = state.windowIsKey && state.hasDocument;
    if (id == u"cut" || id == u"copy")
        return base && state.canCopyCut;
    if (id == u"paste")
        return base && state.canPaste;
    if (id == u"undo")
        return base && state.canUndo;
    if (id == u"redo")
        return base && state.canRedo;
    if (id == u"arc_up")
        return base && state.canArcUp;
    if (id == u"arc_down")
        return base && state.canArcDown;
    return true;
}

} // namespace EditorToolbarItems

// --- The arrangement -------------------------------------------------------------

EditorToolbarArrangement::EditorToolbarArrangement(SettingsStore& store, QObject* parent)
    : QObject(parent), m_store(store)
{
    // Kept as one line of identifiers, so an emptied toolbar stays empty
    // rather than read back as "nothing stored".
    if (m_store.contains(settingsKey)) {
        const QString stored = m_store.stringValue(settingsKey);
        m_identifiers = EditorToolbarItems::sanitized(stored.split(QLatin1Char(','), Qt::SkipEmptyParts));
    } else {
        m_identifiers = EditorToolbarItems::defaultIdentifiers();
    }
}

void EditorToolbarArrangement::setIdentifiers(const QStringList& ids)
{
    const QStringList kept = EditorToolbarItems::sanitized(ids);
    if (kept == m_identifiers && m_store.contains(settingsKey))
        return;
    m_identifiers = kept;
    m_store.setString(settingsKey, kept.join(QLatin1Char(',')));
    m_store.sync();
    emit changed();
}

#include "moc_EditorToolbarItems.cpp"
