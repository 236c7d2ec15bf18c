#pragma once

#include "browsers/CatalogueOpener.h"
#include "document/QMRFFile.h"
#include "library/ContentCategory.h"
#include "library/ContentType.h"

#include <QAbstractButton>
#include <QListView>
#include <QPointer>

#include <functional>
#include <optional>

class NotificationCenter;
class QMenu;
class QTimer;
class QVariantAnimation;
class ThumbnailCell;
class ThumbnailGridModel;
class ThumbnailManager;

// The scrolling grid of one catalogue category: its owner's manager's items
// in square cells of 120 × scale pixels, as many columns as fit 16 pixels
// apart with the width left over shared among them, rows 24 pixels apart.
// Only the rows in view are drawn, and the manager keeps decoded images only
// near them.
//
// The owner gives the manager (its own), the category, the scale and, for
// the pickers, a double-click action and a filter; it follows the selection
// through the model. A new category starts at the top with one load; a new
// scale centres the selected cell 0.1 s later.
//
// The grid takes the keyboard focus (by Tab or a click): the arrow keys, Home,
// End and the page keys move the selection from cell to cell and keep it in
// view, and the focused grid rings that cell (the first while none is
// selected). Return and Enter go on to the owner, whose default action opens
// or inserts the selected item.
class ThumbnailGridView : public QListView {
    Q_OBJECT
public:
    using SiteType = QMRFFile::GreetingCard::Panel::Site::SiteType;

    static constexpr int minItemSize = 120;
    static constexpr int columnSpacing = 16;
    static constexpr int rowSpacing = 24;
    // The padding around the grid, beside the half spacing of the outer columns.
    static constexpr int padding = columnSpacing / 2;

    // The columns of cells of `cellSize` that fit a viewport `width` wide.
    static int columnCount(int width, int cellSize);

    // `manager` and `center` must outlive the grid. `opening` is how the
    // grid's items open; without an alert of its own the grid shows the
    // application's alert over its window.
    ThumbnailGridView(ThumbnailManager& manager, ContentType type, SiteType siteType, NotificationCenter& center,
                      CatalogueOpener::Environment opening, QWidget* parent = nullptr);
    ~ThumbnailGridView() override;

    ThumbnailGridModel& gridModel() const { return *model_; }
    ThumbnailCell& cell() const { return *cell_; }
    ContentType type() const { return type_; }
    SiteType siteType() const { return siteType_; }

    // Another category replaces the list: it shows from the top and is loaded
    // once (now when the grid is on screen, else when it comes on screen).
    void setCategory(const ContentCategory& category);
    // No category: the manager's list is emptied, and the next category,
    // the same one too, loads afresh.
    void clear();
    const std::optional<ContentCategory>& category() const { return category_; }

    void setGridScale(double scale);
    double gridScale() const { return scale_; }
    int cellSize() const;
    int columns() const { return columns_; }

    // How the centring after a scale change waits (0.1 s on a timer unless set).
    void setScrollScheduler(std::function<void(std::function<void()>)> schedule);

    // The cell of `index`, a square centred in its column.
    QRect visualRect(const QModelIndex& index) const override;
    // The cell under a point of the viewport; none in the gaps.
    QModelIndex indexAt(const QPoint& position) const override;

    // The context menu of the cell in `row`: "Try Again" while its thumbnail
    // has failed, "Preview Item..." and "Open".
    QMenu* makeContextMenu(int row, QWidget* parent = nullptr);
    // The tool tip at a point of the viewport; empty outside every cell.
    QString toolTipAt(const QPoint& position) const;
    // Posts the preview request of the item in `row`.
    void showPreview(int row);

    // The cell the keyboard is on: the selected row, else the first; -1 when empty.
    int keyboardRow() const;

    // The magnifier of the keyboard's cell as a button of its own, for the
    // keyboard (the stop after the grid in the tab chain) and for assistive
    // tools, which list no child of a grid: it belongs to `host`, a widget
    // they list that contains the grid. It lies over the cell's magnifier
    // while the grid or the button has the focus and the cell offers a
    // preview; pressing it previews the cell. Made once; the owner's.
    QAbstractButton* makePreviewButton(QWidget* host);
    QAbstractButton* previewButton() const { return previewButton_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;

private:
    void load();
    void relayout();
    void scrollToSelectedFile();
    void hover(int row);
    void rowsInViewChanged();
    void mirrorSelection();
    void placePreviewButton();
    bool onPreviewButton(const QModelIndex& index, const QPoint& position) const;
    bool onRetryButton(const QModelIndex& index, const QPoint& position) const;
    std::pair<int, int> rowsInView() const;
    void tick();

    ContentType type_;
    SiteType siteType_;
    QPoint pressPosition_;
    int pressRow_ = -1;
    ThumbnailManager& manager_;
    NotificationCenter& center_;
    ThumbnailGridModel* model_ = nullptr;
    ThumbnailCell* cell_ = nullptr;
    std::optional<ContentCategory> category_;
    std::optional<QUuid> loadedCategory_;  // the category last asked of the manager
    double scale_ = 1.0;
    int columns_ = 1;
    int columnWidth_ = minItemSize + columnSpacing;
    std::function<void(std::function<void()>)> scheduleScroll_;
    QVariantAnimation* hoverAnimation_ = nullptr;
    int hoverRow_ = -1;
    QPointer<QAbstractButton> previewButton_;
    QTimer* spinnerTimer_ = nullptr;
    QTimer* residencyTimer_ = nullptr;
    int spinnerPhase_ = 0;
};
