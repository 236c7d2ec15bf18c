/*
 * Draws the picture cells and lays them out in a scrolling grid, turning mouse and key input into
 * signals. A cell tells click, drag and double click apart and reports its path; the grid passes
 * the click signals on and adds its own for keyboard choices. The grid does not move the highlight
 * by itself: it announces a path and marks the cells matching the one given to setSelectedPath().
 * Items, cell side and viewport size all feed layoutCells(), whose column count the keyboard code
 * reuses.
 */
#include "browsers/picker/PickerImageGrid.h"

#include "browsers/FocusRing.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {
constexpr qreal cornerRadius = 4;
constexpr int glow = 3; // the selection's shadow radius, kept inside the cell's margin
} // namespace

PickerImageCell::PickerImageCell(const QString& path, const QImage& image, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
    , m_image(image)
    , m_delete(new QAction(QStringLiteral("Delete"), this))
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    setAccessibleName(name);
    setToolTip(name);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(m_delete);
    connect(m_delete, &QAction::triggered, this, [this] { emit deleteRequested(m_path); });
    setFixedSize(sizeHint());
}

void PickerImageCell::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void PickerImageCell::setSide(int side)
{
    m_side = side;
    setFixedSize(sizeHint());
    update();
}

QSize PickerImageCell::sizeHint() const
{
    return QSize(m_side, m_side);
}

void PickerImageCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Inset by 1 so that the 2 wide selection outline, centred on this edge, is not cut by the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    if (m_selected) {
        // Widest and faintest first: pens 6, 4 and 2 wide with alpha 32, 42 and 64, so the glow
        // thickens toward the edge.
        for (int i = glow; i > 0; --i) {
            QColor halo(0, 122, 255, 128 / (i + 1));
            painter.setPen(QPen(halo, 2 * i));
            painter.drawPath(shape);
        }
    }
    if (!m_image.isNull()) {
        painter.save();
        painter.setClipPath(shape);
        // Scaled to fill: the shorter side fits, the rest is cropped.
        const QSizeF source = m_image.size();
        // In a 98 × 98 box a 200 × 100 image has ratios 0.49 and 0.98; the larger gives 196 × 98,
        // with 49 cropped on either side.
        const qreal scale = std::max(box.width() / source.width(), box.height() / source.height());
        QRectF target(QPointF(), source * scale);
        target.moveCenter(box.center());
        painter.drawImage(target, m_image);
        painter.restore();
    }
    // Drawn after the restore, so the clip does not shave the outline, and over the image.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(128, 128, 128, 77), 1));
    painter.drawPath(shape);
    if (m_selected) {
        painter.setPen(QPen(QColor(0, 122, 255), 2));
        painter.drawPath(shape);
    }
}

void PickerImageCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPoint = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void PickerImageCell::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag, so no second drag starts from this press and its release is no
    // click.
    m_pressed = false;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(m_path)});
    drag->setMimeData(data);
    if (!m_image.isNull())
        drag->setPixmap(QPixmap::fromImage(m_image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    drag->exec(Qt::CopyAction);
}

void PickerImageCell::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    // The release that ends a double click is not a click of its own.
    const bool endsDoubleClick = std::exchange(m_afterDoubleClick, false);
    if (click && !endsDoubleClick)
        emit clicked(m_path);
    QWidget::mouseReleaseEvent(event);
}

void PickerImageCell::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt delivers press, release, double click, release: clicked has normally gone out once by
        // now, and the receiver has to deal with it.
        m_afterDoubleClick = true;
        m_pressed = false;
        emit doubleClicked(m_path);
        // Skips the base handler, which would call mousePressEvent() and set m_pressed again.
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

PickerImageGrid::PickerImageGrid(QWidget* parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
{
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Kept on so that the viewport's width, and with it the column count, does not depend on how
    // many rows there are.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setWidget(m_content);
    setFocusPolicy(Qt::StrongFocus);
}

void PickerImageGrid::keyPressEvent(QKeyEvent* event)
{
    const int count = int(m_cells.size());
    int from = -1;
    for (int i = 0; i < count; ++i) {
        if (m_cells[i]->path() == m_selected)
            from = i;
    }
    // One spacing is added because the last row needs none after it: a height of 400 with side 100
    // gives 392 / 108 = 3 rows. The minimum of 1 covers a viewport lower than a cell.
    const int rowsShown = std::max(1, (viewport()->height() - padding + spacing) / (m_side + spacing));
    const GridKeyPress press =
        gridKeyPress(event->key(), event->modifiers(), from, count, m_columns, rowsShown * m_columns);
    switch (press.kind) {
    case GridKeyPress::Kind::owners:
        event->ignore();
        return;
    case GridKeyPress::Kind::move:
        // The cell is scrolled into view even when it is already the chosen one; the signal goes
        // out only for a change.
        if (press.cell >= 0 && press.cell < count) {
            ensureWidgetVisible(m_cells[press.cell], 0, padding);
            if (press.cell != from)
                emit chosen(m_cells[press.cell]->path());
        }
        event->accept();
        return;
    case GridKeyPress::Kind::widgets:
        break;
    }
    QScrollArea::keyPressEvent(event);
}

void PickerImageGrid::setItems(const QList<Item>& items)
{
    // Deletes at once, so pointers obtained from cells() or cell() do not outlive this call.
    qDeleteAll(m_cells);
    m_cells.clear();
    for (const Item& item : items) {
        auto* cell = new PickerImageCell(item.path, item.image, m_content);
        cell->setSide(m_side);
        // The highlight is kept by path, so it survives the cells being rebuilt.
        cell->setSelected(item.path == m_selected);
        connect(cell, &PickerImageCell::clicked, this, &PickerImageGrid::clicked);
        connect(cell, &PickerImageCell::doubleClicked, this, &PickerImageGrid::doubleClicked);
        connect(cell, &PickerImageCell::deleteRequested, this, &PickerImageGrid::deleteRequested);
        // Children added to a parent already visible stay hidden until shown.
        cell->show();
        m_cells << cell;
    }
    layoutCells();
}

void PickerImageGrid::setSelectedPath(const QString& path)
{
    m_selected = path;
    for (PickerImageCell* cell : std::as_const(m_cells))
        cell->setSelected(cell->path() == path);
}

void PickerImageGrid::setCellSide(int side)
{
    if (side == m_side)
        return;
    m_side = side;
    for (PickerImageCell* cell : std::as_const(m_cells))
        cell->setSide(side);
    layoutCells();
}

QList<PickerImageCell*> PickerImageGrid::cells() const
{
    return m_cells;
}

PickerImageCell* PickerImageGrid::cell(const QString& path) const
{
    for (PickerImageCell* cell : m_cells) {
        if (cell->path() == path)
            return cell;
    }
    return nullptr;
}

void PickerImageGrid::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutCells();
}

void PickerImageGrid::layoutCells()
{
    // At least one cell with its padding; with the horizontal bar off, a narrower viewport cuts
    // the content.
    const int width = std::max(viewport()->width(), m_side + 2 * padding);
    const int available = width - 2 * padding;
    // Width 500 and side 100: 468 available, (468 + 8) / 108 = 4 columns, each 111 wide, so the
    // first cell starts at 21.
    const int columns = std::max(1, (available + spacing) / (m_side + spacing));
    m_columns = columns;
    // Columns share the width; each cell sits in the middle of its column.
    const qreal columnWidth = qreal(available - (columns - 1) * spacing) / columns;
    const int rows = (int(m_cells.size()) + columns - 1) / columns;
    for (int i = 0; i < m_cells.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const qreal left = padding + column * (columnWidth + spacing) + (columnWidth - m_side) / 2;
        m_cells[i]->move(int(left), padding + row * (m_side + spacing));
    }
    // Zero rows are set apart because the formula would count -1 spacings and still give 24; 3
    // rows of side 100 give 32 + 300 + 16 = 348.
    const int height = rows == 0 ? 0 : 2 * padding + rows * m_side + (rows - 1) * spacing;
    m_content->resize(width, height);
}

#include "moc_PickerImageGrid.cpp"
