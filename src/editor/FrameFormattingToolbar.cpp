/*
 * Builds a fixed-size strip with one flat button for each row of FrameToolbarButton::all(), then
 * sets the buttons out as replace, nudge pad, zoom and rotate groups with dividers between them. A
 * click leaves through pressed() with the row's action; nothing here touches the photo. The
 * buttons are made first and laid out second, as the layout looks them up by action.
 */
#include "editor/FrameFormattingToolbar.h"

#include "editor/ResourceIcons.h"
#include "editor/ToolbarControls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QToolButton>

FrameFormattingToolbar::FrameFormattingToolbar(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Frame Formatting Toolbar"));
    setAttribute(Qt::WA_TranslucentBackground);
    for (const FrameToolbarButton& row : FrameToolbarButton::all()) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIcon(ResourceIcons::icon(QStringLiteral(":/frame-toolbar/%1.svg").arg(QLatin1String(row.imageName))));
        // The artwork fits inside the button's square, its proportions kept.
        button->setIconSize(QSize(row.size, row.size) * 0.8);
        button->setFixedSize(row.size, row.size);
        button->setAccessibleName(QString::fromLatin1(row.label));
        button->setToolTip(QString::fromLatin1(row.help));
        button->setStyleSheet(QStringLiteral("QToolButton { padding: 0; }"));
        connect(button, &QToolButton::clicked, this, [this, action = row.action] { emit pressed(action); });
        // Keyed by the action's integer value. button() gives null for an action that has no row,
        // so each action named in the layout below needs its row in all().
        m_buttons.insert(int(row.action), button);
    }
    using A = FrameToolbarButton::Action;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(10);
    row->addWidget(button(A::replace), 0, Qt::AlignVCenter);
    row->addWidget(toolbarDivider(this));

    // The nudge pad: a cross of four, kept in shape by invisible spacers.
    auto* pad = new QGridLayout;
    pad->setSpacing(2);
    pad->setHorizontalSpacing(6);
    auto spacer = [this] {
        auto* gap = new QWidget(this);
        gap->setFixedSize(1, 15);
        return gap;
    };
    pad->addWidget(spacer(), 0, 0);
    pad->addWidget(button(A::nudgeUp), 0, 1);
    pad->addWidget(spacer(), 0, 2);
    pad->addWidget(button(A::nudgeLeft), 1, 0);
    pad->addWidget(spacer(), 1, 1);
    pad->addWidget(button(A::nudgeRight), 1, 2);
    pad->addWidget(spacer(), 2, 0);
    pad->addWidget(button(A::nudgeDown), 2, 1);
    pad->addWidget(spacer(), 2, 2);
    row->addLayout(pad);
    row->addWidget(toolbarDivider(this));
    row->addWidget(button(A::zoomIn), 0, Qt::AlignVCenter);
    row->addWidget(button(A::zoomOut), 0, Qt::AlignVCenter);
    row->addWidget(toolbarDivider(this));
    // Listed in the order shown, left to right: the two left turns, then the right turns mirrored,
    // which puts the 10 steps side by side in the middle.
    for (const A a : {A::rotateLeft1, A::rotateLeft10, A::rotateRight10, A::rotateRight1})
        row->addWidget(button(a), 0, Qt::AlignVCenter);

    setFixedHeight(70);
    // The width is taken from the finished layout, so this has to stay after the last widget is
    // added.
    setFixedWidth(sizeHint().width());
}

void FrameFormattingToolbar::paintEvent(QPaintEvent*)
{
    paintToolbarGround(*this);
}

#include "moc_FrameFormattingToolbar.cpp"
