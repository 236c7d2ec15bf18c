/*
 * Lays out, paints and operates a grid of thumbnail cells on top of QListView, but with its own
 * geometry. relayout() derives columns_ and columnWidth_ from the viewport's width and the scale;
 * hit testing, painting and the scroll range reckon from them, so the two must change together.
 * The model holds the items and the selection, the cell delegate draws and starts drags, and
 * mouse, keys and menu call the model. The rows in view go back to the model through a
 * zero-interval timer, so the decoded images follow the scrolling. An optional preview button
 * follows the cell the keyboard acts on.
 */
#include "browsers/ThumbnailGridView.h"

#include "browsers/BrowserSymbols.h"
#include "browsers/FocusRing.h"

#include "browsers/ThumbnailCell.h"
#include "browsers/ThumbnailDragOut.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailPreviewManager.h"
#include "editing/NotificationNames.h"
#include "editor/EditorAlerts.h"
#include "library/ThumbnailManager.h"
#include "platform/NotificationCenter.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int hoverMilliseconds = 200;
constexpr int scrollDelayMilliseconds = 100;
constexpr int spinnerStepMilliseconds = 80;
constexpr qreal focusRingWidth = 3;
// Outside the cell's shadow, inside the spacing between cells.
constexpr qreal focusRingGap = 3;

// The cell's magnifier as a control: the same face as the one drawn on a
// hovered cell, and a ring in the focus colour while it has the focus.
class PreviewButton : public QAbstractButton {
public:
    // Room around the face for the focus ring; placePreviewButton() shifts the button by the same
    // amount, so the face lies on the cell's own magnifier.
    static constexpr int margin = 4;

    explicit PreviewButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        const int side = ThumbnailCell::previewButtonSize + 2 * margin;
        setFixedSize(side, side);
        setAccessibleName(QStringLiteral("Preview Item"));
        setToolTip(QStringLiteral("Preview this item"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect face = rect().adjusted(margin, margin, -margin, -margin);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 77));
        painter.drawEllipse(QRectF(face).adjusted(-1.5, -1.5, 1.5, 1.5));
        painter.drawPixmap(face, BrowserSymbols::pixmap(QStringLiteral("magnifyingglass.circle.fill"), face.size(),
                                                        Qt::white, devicePixelRatioF()));
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), focusRingWidth));
            const qreal inset = focusRingWidth / 2.0;
            painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
        }
    }
};

} // namespace

int ThumbnailGridView::columnCount(int width, int cellSize)
{
    // Cells at least `cellSize` wide, 16 apart, inside the padding.
    const int available = width - 2 * padding;
    // n cells need n - 1 gaps, so one more spacing is added before dividing: 500 available pixels
    // and cells of 150 with 16 between them give 516 / 166 = 3, and three cells take 482. A view
    // too narrow for one cell still gets one column.
    return std::max(1, (available + columnSpacing) / (cellSize + columnSpacing));
}

ThumbnailGridView::ThumbnailGridView(ThumbnailManager& manager, ContentType type, SiteType siteType,
                                     NotificationCenter& center, CatalogueOpener::Environment opening, QWidget* parent)
    : QListView(parent), type_(type), siteType_(siteType), manager_(manager), center_(center)
{
    // Filled in before `opening` is moved into the model. window() is read when the alert appears,
    // so a grid placed in another window later alerts there.
    if (!opening.alert) {
        opening.alert = [this](const QString& title, const QString& text, const QString& reason) {
            EditorAlerts::show(window(), title, text, reason);
        };
    }
    model_ = new ThumbnailGridModel(manager, type, center, std::move(opening), this);
    cell_ = new ThumbnailCell(type, this);
    // `opening` has been moved from by now, so the environment is read back from the model's
    // opener.
    auto* dragOut = new ThumbnailDragOut(type, siteType, ThumbnailDragOut::environmentFrom(model_->opener().environment()), cell_);
    cell_->setDragOut(dragOut);
    connect(dragOut, &ThumbnailDragOut::draggedFileChanged, viewport(), qOverload<>(&QWidget::update));
    setModel(model_);
    setItemDelegate(cell_);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // mouseMoveEvent() starts the drags; the list's own item dragging would compete with it.
    setDragEnabled(false);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSpacing(0);
    setFrameShape(QFrame::NoFrame);
    // A stop of the window's tab chain, reached by Tab as by a click.
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    verticalScrollBar()->setSingleStep(24);

    // The delay gives a layout under way time to finish before the scroll. With the grid as the
    // timer's context, a scroll still pending is dropped when the grid goes.
    scheduleScroll_ = [this](std::function<void()> scroll) {
        QTimer::singleShot(scrollDelayMilliseconds, this, std::move(scroll));
    };

    hoverAnimation_ = new QVariantAnimation(this);
    hoverAnimation_->setDuration(hoverMilliseconds);
    hoverAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        cell_->setHover(hoverRow_, value.toDouble());
        if (hoverRow_ >= 0)
            viewport()->update(visualRect(model_->index(hoverRow_)).adjusted(-3, -3, 3, 3));
    });

    spinnerTimer_ = new QTimer(this);
    spinnerTimer_->setInterval(spinnerStepMilliseconds);
    connect(spinnerTimer_, &QTimer::timeout, this, &ThumbnailGridView::tick);
    spinnerTimer_->start();

    // The rows in view reach the manager once per burst of scrolling.
    residencyTimer_ = new QTimer(this);
    // A zero interval fires on the next turn of the event loop, and start() on a running timer
    // restarts it, so a reset and a scroll in the same turn lead to one call.
    residencyTimer_->setSingleShot(true);
    residencyTimer_->setInterval(0);
    connect(residencyTimer_, &QTimer::timeout, this, &ThumbnailGridView::rowsInViewChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, residencyTimer_, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::modelReset, residencyTimer_, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::rowsRemoved, residencyTimer_, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::rowsInserted, residencyTimer_, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { hover(-1); });
    // The focus ring lies outside the cells, which alone repaint on a change.
    connect(model_, &ThumbnailGridModel::selectedFileChanged, this, [this] {
        if (hasFocus())
            viewport()->update();
    });
    // Assistive tools read a cell's "selected" from the view's selection,
    // which the clicks and keys never touch (the model holds the owner's
    // choice): it follows the model's.
    connect(model_, &ThumbnailGridModel::selectedFileChanged, this, &ThumbnailGridView::mirrorSelection);
    // Connected after setModel(), so the base view and its selection model have handled the change
    // first: Qt calls slots in the order of their connection.
    connect(model_, &QAbstractItemModel::modelReset, this, &ThumbnailGridView::mirrorSelection);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &ThumbnailGridView::mirrorSelection);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ThumbnailGridView::mirrorSelection);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &ThumbnailGridView::mirrorSelection);
    relayout();
}

ThumbnailGridView::~ThumbnailGridView()
{
    // Nothing reaches the grid while its parts go: a focus change, a scroll or
    // a model signal would otherwise find it half taken down.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
    disconnect(model_, nullptr, this, nullptr);
    // The magnifier is the grid's, though its host holds it.
    delete previewButton_.data();
}

int ThumbnailGridView::cellSize() const
{
    return std::max(1, int(std::lround(minItemSize * scale_)));
}

void ThumbnailGridView::setScrollScheduler(std::function<void(std::function<void()>)> schedule)
{
    scheduleScroll_ = std::move(schedule);
}

// Loads at once when the grid is visible; a hidden one waits for showEvent(). The same id is
// ignored, so setting it again neither scrolls nor loads.
void ThumbnailGridView::setCategory(const ContentCategory& category)
{
    if (category_ && category_->id == category.id)
        return;
    category_ = category;
    hover(-1);
    scrollToTop();
    if (isVisible())
        load();
}

void ThumbnailGridView::clear()
{
    category_.reset();
    // Without this, load() would take the category as already loaded when it is set again, and the
    // cleared list would stay empty.
    loadedCategory_.reset();
    hover(-1);
    manager_.clear();
}

void ThumbnailGridView::load()
{
    // Once per category: coming on screen again (an owner switching between
    // the grid and its other faces) must not publish the list anew and
    // restart the batches already asked for.
    if (!category_ || loadedCategory_ == category_->id)
        return;
    loadedCategory_ = category_->id;
    manager_.loadThumbnails(*category_, type_);
}

void ThumbnailGridView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window returns; the
    // grid's list is still there.
    if (!event->spontaneous())
        load();
    placePreviewButton();
}

void ThumbnailGridView::setGridScale(double scale)
{
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0) || scale == scale_)
        return;
    scale_ = scale;
    relayout();
    placePreviewButton();
    scrollToSelectedFile();
}

// The scroll comes later, so it keeps the file's id and looks the row up again: rows may have
// moved, or the file gone, by then. The QPointer serves schedulers set from outside, which may run
// after the grid has been destroyed.
void ThumbnailGridView::scrollToSelectedFile()
{
    const std::optional<ContentFile>& selected = model_->selectedFile();
    if (!selected || model_->rowOf(selected->id) < 0)
        return;
    const QUuid id = selected->id;
    QPointer<ThumbnailGridView> self(this);
    scheduleScroll_([self, id] {
        if (!self)
            return;
        const int row = self->model_->rowOf(id);
        if (row >= 0)
            self->scrollTo(self->model_->index(row), QAbstractItemView::PositionAtCenter);
    });
}

void ThumbnailGridView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayout();
    placePreviewButton();
    // A taller view shows more rows with the same columns.
    residencyTimer_->start();
}

// With four columns in 700 pixels and cells of 150 with 16 between them, columnWidth is max(166,
// 175) = 175. A view narrower than one cell keeps the cell's full width and spacing and is cut off
// at the right.
void ThumbnailGridView::relayout()
{
    const int edge = cellSize();
    const int width = std::max(1, viewport()->width());
    const int columns = columnCount(width, edge);
    // Each column takes its share of the width: the cell, centred, and the
    // spacing and what is left over around it.
    const int columnWidth = std::max(edge + columnSpacing, width / columns);
    const QSize grid(columnWidth, edge + rowSpacing);
    cell_->setItemRoom(grid);
    // Ends the circle: setting the grid size lays the list out again, which may show or hide the
    // scroll bar, resize the viewport and lead back here.
    if (columns == columns_ && columnWidth == columnWidth_ && gridSize() == grid)
        return;
    // Stored before setGridSize(), because the new layout it brings about reaches
    // updateGeometries(), which must find the new column count.
    columns_ = columns;
    columnWidth_ = columnWidth;
    setGridSize(grid);
    verticalScrollBar()->setSingleStep(std::max(24, grid.height() / 4));
    residencyTimer_->start();
}

QRect ThumbnailGridView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model_)
        return {};
    const int edge = cellSize();
    const int row = index.row();
    const int x = (row % columns_) * columnWidth_ + (columnWidth_ - edge) / 2;
    const int y = (row / columns_) * (edge + rowSpacing) + rowSpacing / 2;
    return QRect(x - horizontalOffset(), y - verticalOffset(), edge, edge);
}

// Undoes visualRect(): the divisions find the slot, and the last test drops a point that lies in
// the spacing around the cell.
QModelIndex ThumbnailGridView::indexAt(const QPoint& position) const
{
    const QPoint content = position + QPoint(horizontalOffset(), verticalOffset());
    if (content.x() < 0 || content.y() < 0)
        return {};
    const int column = content.x() / columnWidth_;
    // Pixels left over at the right belong to no column; carried on, they would hit a cell of the
    // next line.
    if (column >= columns_)
        return {};
    const int row = (content.y() / (cellSize() + rowSpacing)) * columns_ + column;
    if (row >= model_->rowCount())
        return {};
    const QModelIndex index = model_->index(row);
    return visualRect(index).contains(position) ? index : QModelIndex();
}

// The cells are drawn, and the view scrolls, by this grid's own columns. The
// list's layout, which the base class paints and scrolls by, keeps room for a
// scroll bar that may not be there and so can wrap a row one cell early: it
// would find no item under the last cell of a row when only that cell is
// repainted (its thumbnail arriving), leaving it blank.
void ThumbnailGridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const auto [first, end] = rowsInView();
    for (int row = first; row < end; ++row) {
        const QModelIndex index = model_->index(row);
        option.rect = visualRect(index);
        // A cell's shadow reaches into the spacing around it.
        const QRect slot = option.rect.adjusted(-columnSpacing / 2, -rowSpacing / 2, columnSpacing / 2, rowSpacing / 2);
        if (event->region().intersects(slot))
            cell_->paint(&painter, option, index);
    }
    // The cell the keys move from, ringed outside its own selection ring in
    // the focus colour while the grid has the focus.
    const int focused = hasFocus() ? keyboardRow() : -1;
    if (focused >= first && focused < end) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), focusRingWidth));
        painter.setBrush(Qt::NoBrush);
        // 3 + 1.5 = 4.5 pixels out, so the stroke covers 3 to 6 pixels beyond the cell; the corner
        // radius grows by as much to keep the curves parallel.
        const qreal out = focusRingGap + focusRingWidth / 2.0;
        painter.drawRoundedRect(QRectF(visualRect(model_->index(focused))).adjusted(-out, -out, out, out),
                                ThumbnailCell::cornerRadius + out, ThumbnailCell::cornerRadius + out);
    }
}

void ThumbnailGridView::updateGeometries()
{
    // Not the list's own ranges: a scroll bar shown for rows it would wrap
    // early narrows the view by its width and so takes a column away.
    QAbstractItemView::updateGeometries();
    // Rounded up: 9 cells in 4 columns are (9 + 3) / 4 = 3 lines.
    const int lines = (model_->rowCount() + columns_ - 1) / columns_;
    const int contentHeight = lines * (cellSize() + rowSpacing);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
}

std::pair<int, int> ThumbnailGridView::rowsInView() const
{
    const int lineHeight = cellSize() + rowSpacing;
    const int firstLine = std::max(0, verticalOffset() / lineHeight);
    const int lastLine = (verticalOffset() + viewport()->height()) / lineHeight;
    const int count = model_->rowCount();
    return {std::min(count, firstLine * columns_), std::min(count, (lastLine + 1) * columns_)};
}

void ThumbnailGridView::rowsInViewChanged()
{
    const auto [first, end] = rowsInView();
    model_->setRowsInView(first, end);
}

// The timer runs on throughout; this looks through the rows in view until one spins, and without
// one neither the phase nor the viewport changes.
void ThumbnailGridView::tick()
{
    // Only a spinner in view is worth a repaint.
    const auto [first, end] = rowsInView();
    bool spinning = false;
    for (int row = first; row < end && !spinning; ++row) {
        const QModelIndex at = model_->index(row);
        const ThumbnailItem item = model_->item(row);
        // Asked twice: with the item's progress for a download, and with none for a thumbnail
        // still loading.
        spinning = ThumbnailCell::imageArea(item, at.data(ThumbnailGridModel::ProgressRole).toDouble())
                       == ThumbnailCell::ImageArea::downloadSpinner
                   || ThumbnailCell::imageArea(item, 0) == ThumbnailCell::ImageArea::loadingSpinner;
    }
    if (!spinning)
        return;
    cell_->setSpinnerPhase(++spinnerPhase_);
    viewport()->update();
}

// The magnifier counts on the hovered cell alone, so mousePressEvent() calls hover() before asking
// here; otherwise a press that came without a move would miss it.
bool ThumbnailGridView::onPreviewButton(const QModelIndex& index, const QPoint& position) const
{
    if (!index.isValid() || index.row() != hoverRow_ || !cell_->offersPreview(model_->item(index.row())))
        return false;
    return ThumbnailCell::previewButtonRect(visualRect(index)).contains(position);
}

bool ThumbnailGridView::onRetryButton(const QModelIndex& index, const QPoint& position) const
{
    return index.isValid() && model_->hasFailed(index.row())
           && ThumbnailCell::retryButtonRect(visualRect(index)).contains(position);
}

// The old cell's repaint is requested while hoverRow_ still names it; the new cell then fades in
// from 0. Row -1 means no cell and leaves the animation stopped.
void ThumbnailGridView::hover(int row)
{
    if (row == hoverRow_)
        return;
    hoverAnimation_->stop();
    if (hoverRow_ >= 0)
        viewport()->update(visualRect(model_->index(hoverRow_)).adjusted(-3, -3, 3, 3));
    hoverRow_ = row;
    cell_->setHover(row, 0.0);
    if (row < 0)
        return;
    hoverAnimation_->setStartValue(0.0);
    hoverAnimation_->setEndValue(1.0);
    hoverAnimation_->start();
}

void ThumbnailGridView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    hover(indexAt(position).row());
    if ((event->buttons() & Qt::LeftButton) && pressRow_ >= 0
        && (position - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag, so one press starts one drag even if no release comes back to
        // the view.
        const int row = std::exchange(pressRow_, -1);
        if (row < model_->rowCount()) {
            cell_->drag(model_->item(row), viewport());
            event->accept();
            return;
        }
    }
    QListView::mouseMoveEvent(event);
}

void ThumbnailGridView::leaveEvent(QEvent* event)
{
    hover(-1);
    QListView::leaveEvent(event);
}

// The base class is not called, so QListView neither selects nor moves its current index: the
// model's selection is what counts. pressRow_ is cleared first and set for a left press on a cell,
// from which mouseMoveEvent() may start a drag. A press on the retry button clears it again.
void ThumbnailGridView::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    pressRow_ = -1;
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        event->accept();
        return;
    }
    pressRow_ = index.row();
    pressPosition_ = position;
    hover(index.row());
    if (onPreviewButton(index, position)) {
        showPreview(index.row());
        event->accept();
        return;
    }
    if (onRetryButton(index, position)) {
        pressRow_ = -1;
        model_->retry(index.row());
        event->accept();
        return;
    }
    model_->select(index.row());
    event->accept();
}

void ThumbnailGridView::mouseReleaseEvent(QMouseEvent* event)
{
    pressRow_ = -1;
    event->accept();
}

// A second click on the magnifier or on the retry button is swallowed, so hitting either twice
// quickly does not open the item.
void ThumbnailGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (event->button() != Qt::LeftButton || !index.isValid() || onPreviewButton(index, position)
        || onRetryButton(index, position)) {
        event->accept();
        return;
    }
    model_->activate(index.row());
    event->accept();
}

// Copies one way, from the model to the view. The tests avoid a new selection, and its signals,
// when the view already agrees; a selected file that the grid does not show clears the view's
// selection.
void ThumbnailGridView::mirrorSelection()
{
    QItemSelectionModel* selection = selectionModel();
    if (!selection)
        return;
    const std::optional<ContentFile>& selected = model_->selectedFile();
    const int row = selected ? model_->rowOf(selected->id) : -1;
    if (row < 0) {
        if (selection->hasSelection())
            selection->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(row);
    if (!selection->isSelected(index) || selection->selectedIndexes().size() != 1)
        selection->select(index, QItemSelectionModel::ClearAndSelect);
}

// `host` must be an ancestor of the grid, since placePreviewButton() maps the viewport's
// coordinates to it; it becomes the button's parent. While the button exists, a further call
// returns it whatever the host, so the connections are not made twice.
QAbstractButton* ThumbnailGridView::makePreviewButton(QWidget* host)
{
    if (previewButton_ || !host)
        return previewButton_;
    auto* button = new PreviewButton(host);
    previewButton_ = button;
    button->hide();
    connect(button, &QAbstractButton::clicked, this, [this] { showPreview(keyboardRow()); });
    setTabOrder(this, button);
    // Wherever the cell goes, or the focus: the button follows.
    connect(qApp, &QApplication::focusChanged, this, &ThumbnailGridView::placePreviewButton);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ThumbnailGridView::placePreviewButton);
    connect(model_, &ThumbnailGridModel::selectedFileChanged, this, &ThumbnailGridView::placePreviewButton);
    connect(model_, &QAbstractItemModel::modelReset, this, &ThumbnailGridView::placePreviewButton);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &ThumbnailGridView::placePreviewButton);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ThumbnailGridView::placePreviewButton);
    connect(model_, &QAbstractItemModel::dataChanged, this, &ThumbnailGridView::placePreviewButton);
    placePreviewButton();
    return button;
}

// Shows the button over the magnifier of keyboardRow()'s cell while the grid or the button has the
// focus, the cell offers a preview and the magnifier lies wholly inside the viewport. Otherwise
// the button is hidden; one that still has the focus stays where it is until focusChanged brings
// the next call.
void ThumbnailGridView::placePreviewButton()
{
    QAbstractButton* button = previewButton_;
    if (!button)
        return;
    const int row = keyboardRow();
    const bool keyboardHere = hasFocus() || button->hasFocus();
    QRect face;
    if (keyboardHere && row >= 0 && category_ && isVisibleTo(button->parentWidget())
        && cell_->offersPreview(model_->item(row))) {
        const QRect cell = visualRect(model_->index(row));
        const QRect magnifier = ThumbnailCell::previewButtonRect(cell).adjusted(
            ThumbnailCell::previewButtonInset, ThumbnailCell::previewButtonInset, -ThumbnailCell::previewButtonInset,
            -ThumbnailCell::previewButtonInset);
        if (viewport()->rect().contains(magnifier))
            face = magnifier;
    }
    if (face.isNull()) {
        // Never hidden while it has the focus: the focus would fall elsewhere.
        if (!button->hasFocus())
            button->hide();
        return;
    }
    // The face, not the button's corner, must land on the magnifier: with the magnifier at (100,
    // 60) and a margin of 4, the button goes to (96, 56).
    button->move(viewport()->mapTo(button->parentWidget(), face.topLeft())
                 - QPoint(PreviewButton::margin, PreviewButton::margin));
    button->raise();
    button->show();
    button->setAccessibleDescription(model_->index(row).data(Qt::AccessibleTextRole).toString());
}

// The row that the ring, the button and a first Space act on: the selected file's, or the first
// when nothing is selected or the filter hides the file; -1 for an empty grid.
int ThumbnailGridView::keyboardRow() const
{
    const int count = model_->rowCount();
    if (count == 0)
        return -1;
    const std::optional<ContentFile>& selected = model_->selectedFile();
    const int row = selected ? model_->rowOf(selected->id) : -1;
    return row >= 0 ? row : 0;
}

void ThumbnailGridView::keyPressEvent(QKeyEvent* event)
{
    const std::optional<ContentFile>& selected = model_->selectedFile();
    const int from = selected ? model_->rowOf(selected->id) : -1;
    const int lineHeight = cellSize() + rowSpacing;
    // A page is the lines that fit completely, at least one: 650 pixels with lines of 200 and four
    // columns make 12 cells.
    const int pageCells = std::max(1, viewport()->height() / lineHeight) * columns_;
    // Decided from the row before the code below selects one, so Return with nothing chosen is
    // judged by `from` = -1.
    const GridKeyPress press =
        gridKeyPress(event->key(), event->modifiers(), from, model_->rowCount(), columns_, pageCells);
    // Before any design is chosen the ring is on the first: Space chooses the
    // ringed design, and Return chooses it for the window to open.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool chooses = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad flag does not count as a modifier, so the keypad's Enter chooses too.
    if (plain && chooses && from < 0 && keyboardRow() >= 0) {
        const QModelIndex index = model_->index(keyboardRow());
        model_->select(index.row());
        setCurrentIndex(index);
        viewport()->update();
    }
    // Space ends here even with a file selected, so it reaches neither the owner nor the list's
    // own key handling.
    if (plain && event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    switch (press.kind) {
    case GridKeyPress::Kind::owners:
        event->ignore();
        return;
    case GridKeyPress::Kind::move:
        if (press.cell >= 0) {
            const QModelIndex index = model_->index(press.cell);
            model_->select(press.cell);
            // The current index follows, so assistive tools hear the cell.
            setCurrentIndex(index);
            scrollTo(index, QAbstractItemView::EnsureVisible);
            viewport()->update();
        }
        event->accept();
        return;
    case GridKeyPress::Kind::widgets:
        break;
    }
    QListView::keyPressEvent(event);
}

void ThumbnailGridView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The ring appears or vanishes outside the cells, so the whole viewport is repainted.
    viewport()->update();
}

void ThumbnailGridView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

// The actions keep the file's id, not its row, because the list can change while the menu is open.
// A file gone by then gives row -1, which retry(), showPreview() and open() ignore.
QMenu* ThumbnailGridView::makeContextMenu(int row, QWidget* parent)
{
    auto* menu = new QMenu(parent ? parent : this);
    menu->setAccessibleName(QStringLiteral("Thumbnail"));
    const QUuid id = model_->item(row).contentFile.id;
    QPointer<ThumbnailGridView> self(this);
    if (model_->hasFailed(row)) {
        menu->addAction(ThumbnailCell::retryTitle(), this, [self, id] {
            if (self)
                self->model_->retry(self->model_->rowOf(id));
        });
        menu->addSeparator();
    }
    QAction* preview = menu->addAction(QStringLiteral("Preview Item..."), this, [self, id] {
        if (self)
            self->showPreview(self->model_->rowOf(id));
    });
    // A graphic has no panels to preview.
    preview->setEnabled(type_ != ContentType::graphics);
    menu->addAction(QStringLiteral("Open"), this, [self, id] {
        if (self)
            self->model_->open(self->model_->rowOf(id));
    });
    return menu;
}

void ThumbnailGridView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    QMenu* menu = makeContextMenu(index.row());
    // popup() returns at once, so the menu has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ThumbnailGridView::showPreview(int row)
{
    if (row < 0 || row >= model_->rowCount() || !category_ || type_ == ContentType::graphics)
        return;
    const ThumbnailItem item = model_->item(row);
    // The catalogue goes along, so a blank is previewed from "Blanks".
    center_.post(NotificationNames::showThumbnailPreview,
                 ThumbnailPreviewManager::showRequest(item.contentFile, *category_, item, type_));
}

QString ThumbnailGridView::toolTipAt(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {};
    if (onPreviewButton(index, position))
        return QStringLiteral("Preview this item");
    if (onRetryButton(index, position))
        return QStringLiteral("Load this thumbnail again");
    if (type_ == ContentType::graphics)
        return QStringLiteral("Select and click Insert or Drag to insert");
    return QStringLiteral("Double-click to open");
}

bool ThumbnailGridView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (!index.isValid()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const QString tip = toolTipAt(help->pos());
        // Given the cell's rectangle, Qt takes the tip away once the pointer leaves that cell.
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
        return true;
    }
    return QListView::viewportEvent(event);
}

#include "moc_ThumbnailGridView.cpp"
