#include "browsers/ThumbnailPreviewHost.h"

#include "browsers/FocusRing.h"

#include "browsers/ThumbnailPreviewManager.h"
#include "browsers/ThumbnailPreviewOverlay.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

ThumbnailPreviewHost::ThumbnailPreviewHost(Environment environment, QWidget* view)
    : QWidget(view), m_env(std::move(environment)), m_view(view)
{
    setAccessibleName(QStringLiteral("Preview backdrop"));
    // It holds the keyboard only while the preview has no control to take it:
    // nothing is drawn focused on it, so Tab never stops there.
    setFocusPolicy(Qt::NoFocus);
    view->installEventFilter(this);
    // The host belongs to the view even where it lies in the view's window.
    connect(view, &QObject::destroyed, this, [this] { delete this; });
    hide();
    connect(m_env.manager, &ThumbnailPreviewManager::changed, this, &ThumbnailPreviewHost::follow);
    cover();
    // A preview asked for before this window opened shows over it now.
    follow(true);
}

ThumbnailPreviewHost::~ThumbnailPreviewHost()
{
    if (m_view)
        m_view->removeEventFilter(this);
    if (m_covered && m_covered != m_view)
        m_covered->removeEventFilter(this);
}

ThumbnailPreviewOverlay* ThumbnailPreviewHost::overlay() const
{
    return m_overlay.data();
}

void ThumbnailPreviewHost::follow(bool reopened)
{
    ThumbnailPreviewManager& manager = *m_env.manager;
    if (!manager.isShowing()) {
        if (m_overlay) {
            m_overlay->hide();
            m_overlay->deleteLater();
            m_overlay.clear();
        }
        const bool hadFocus = !isHidden();
        hide();
        if (hadFocus)
            giveFocusBack();
        return;
    }
    if (m_overlay && !reopened)
        return;
    if (m_overlay) {
        m_overlay->hide();
        m_overlay->deleteLater();
        m_overlay.clear();
    }
    ThumbnailPreviewOverlay::Item item{manager.contentType(), *manager.contentFile(), *manager.category(),
                                       *manager.thumbnailItem()};
    m_overlay = new ThumbnailPreviewOverlay(std::move(item), *m_env.editing, *m_env.center, m_env.loading,
                                            [manager = m_env.manager] { manager->closePreview(); }, this);
    cover();
    m_overlay->show();
    show();
    raise();
    takeFocus();
}

QList<QWidget*> ThumbnailPreviewHost::focusCycle() const
{
    QList<QWidget*> cycle;
    for (QWidget* widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()
            && widget->isVisibleTo(this))
            cycle.append(widget);
    }
    // The backdrop itself only when the preview has nothing else to focus.
    if (cycle.isEmpty())
        cycle.append(const_cast<ThumbnailPreviewHost*>(this));
    return cycle;
}

void ThumbnailPreviewHost::takeFocus()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != this && !isAncestorOf(focus))
        m_focusBefore = focus;
    if (!focus || (focus != this && !isAncestorOf(focus)))
        focusCycle().constFirst()->setFocus(Qt::PopupFocusReason);
}

void ThumbnailPreviewHost::giveFocusBack()
{
    QWidget* focus = QApplication::focusWidget();
    QWidget* const first = m_focusBefore;
    QWidget* back = first;
    m_focusBefore.clear();
    if (focus && focus != this && !isAncestorOf(focus) && !focus->isHidden())
        return;
    // What had the keyboard may have gone with it (a grid's magnifier shows
    // only while the grid or it has the focus): the control before it in the
    // window's Tab order, the grid it belongs to, takes it, which shows the
    // magnifier again.
    for (int steps = 0; back && steps < 1000; ++steps) {
        if (back->isVisible() && back->isEnabled() && back != this && !isAncestorOf(back)
            && (back == first || (back->focusPolicy() & Qt::TabFocus))) {
            back->setFocus(Qt::PopupFocusReason);
            return;
        }
        QWidget* before = back->previousInFocusChain();
        back = before == back ? nullptr : before;
    }
}

bool ThumbnailPreviewHost::focusNextPrevChild(bool next)
{
    // The controls under the backdrop cannot be seen: Tab stays in the preview.
    const QList<QWidget*> cycle = focusCycle();
    const qsizetype at = cycle.indexOf(QApplication::focusWidget());
    const qsizetype count = cycle.size();
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    cycle[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ThumbnailPreviewHost::keyPressEvent(QKeyEvent* event)
{
    // What the preview's controls leave goes no further: the window under
    // the backdrop would act on it (Escape would close the whole browser).
    event->accept();
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        m_env.manager->closePreview();
    // Return presses the focused button, as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
        FocusRing::pressFocusedButton(this, nullptr);
}

void ThumbnailPreviewHost::cover()
{
    QWidget* window = m_view ? m_view->window() : nullptr;
    if (!window)
        return;
    if (window != m_covered) {
        if (m_covered && m_covered != m_view)
            m_covered->removeEventFilter(this);
        m_covered = window;
        if (window != m_view)
            window->installEventFilter(this);
    }
    if (parentWidget() != window) {
        // A window's own children (its menu bar) lie outside the view: the
        // backdrop goes up to the window to cover them too.
        const bool shown = !isHidden();
        setParent(window);
        if (shown)
            show();
    }
    place();
    if (!isHidden())
        raise();
}

void ThumbnailPreviewHost::place()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // The preview's backdrop darkens the same area; its card stays centred.
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

bool ThumbnailPreviewHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::ParentChange) {
        cover();
    } else if (watched == m_covered) {
        switch (event->type()) {
        case QEvent::Resize:
            place();
            break;
        case QEvent::ChildAdded:
            // A widget added to the window later (the menus are installed
            // after the view) would lie above the backdrop.
            if (static_cast<QChildEvent*>(event)->child()->isWidgetType() && !isHidden())
                QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ThumbnailPreviewHost::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
}

void ThumbnailPreviewHost::mousePressEvent(QMouseEvent* event)
{
    // The backdrop takes every click, so nothing under it is reached.
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_env.manager->closePreview();
}

#include "moc_ThumbnailPreviewHost.cpp"
