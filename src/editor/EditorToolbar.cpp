#include "editor/EditorToolbar.h"

#include "editor/CustomizeToolbarDialog.h"
#include "editor/ResourceIcons.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QToolButton>

namespace {

constexpr int spaceWidth = 16;
constexpr QSize buttonIconSize(32, 32);

} // namespace

EditorToolbar::EditorToolbar(EditorToolbarArrangement& arrangement, QWidget* parent)
    : QToolBar(parent), m_arrangement(arrangement)
{
    setObjectName(QStringLiteral("EditorToolbar"));
    setWindowTitle(QStringLiteral("Toolbar"));
    setAccessibleName(QStringLiteral("Toolbar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(buttonIconSize);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The platform's toolbars offer their customisation from their context menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this] { showCustomizeDialog(); });
    connect(&m_arrangement, &EditorToolbarArrangement::changed, this, &EditorToolbar::rebuild);
    rebuild();
    // Qt's own overflow button for items that do not fit has no name of its
    // own: a screen reader would announce an unnamed check box.
    if (auto* more = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("More Toolbar Items"));
}

EditorToolbar::Visibility::Visibility(QToolBar* toolbar) : m_toolbar(toolbar)
{
    connect(toolbar, &QToolBar::visibilityChanged, this, &WindowToolbar::visibilityChanged);
}

bool EditorToolbar::Visibility::isVisible() const
{
    return m_toolbar->isVisible();
}

QStringList EditorToolbar::identifiers() const
{
    return m_shown;
}

QToolButton* EditorToolbar::button(const QString& id) const
{
    return m_buttons.value(id);
}

void EditorToolbar::rebuild()
{
    // Widgets placed with addWidget() belong to the actions that carry them.
    const QList<QAction*> old = actions();
    for (QAction* action : old) {
        removeAction(action);
        delete action;
    }
    m_buttons.clear();
    m_shown = m_arrangement.identifiers();
    for (const QString& id : std::as_const(m_shown)) {
        if (id == EditorToolbarItems::space || id == EditorToolbarItems::flexibleSpace) {
            auto* gap = new QWidget;
            gap->setObjectName(id);
            if (id == EditorToolbarItems::space)
                gap->setFixedWidth(spaceWidth);
            else
                gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            addWidget(gap);
            continue;
        }
        const EditorToolbarItem* item = EditorToolbarItems::find(id);
        if (!item)
            continue;
        auto* button = new QToolButton;
        button->setObjectName(id);
        auto* action = new QAction(ResourceIcons::icon(item->iconPath()), item->label, button);
        action->setToolTip(item->accessibleName());
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(buttonIconSize);
        button->setAutoRaise(true);
        button->setAccessibleName(item->accessibleName());
        button->setGraphicsEffect(new QGraphicsOpacityEffect(button));
        connect(action, &QAction::triggered, this, [this, id] { emit itemTriggered(id); });
        addWidget(button);
        m_buttons.insert(id, button);
    }
    applyState();
}

void EditorToolbar::setState(const EditorToolbarItems::State& state)
{
    m_state = state;
    applyState();
}

void EditorToolbar::applyState()
{
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        QToolButton* button = it.value();
        const bool enabled = EditorToolbarItems::isEnabled(it.key(), m_state);
        button->defaultAction()->setEnabled(enabled);
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect()))
            effect->setOpacity(enabled ? 1.0 : disabledOpacity);
    }
}

QDialog* EditorToolbar::showCustomizeDialog()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return m_dialog;
    }
    auto* dialog = new CustomizeToolbarDialog(m_arrangement, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_dialog = dialog;
    dialog->open();
    return dialog;
}

#include "moc_EditorToolbar.cpp"
