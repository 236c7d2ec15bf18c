#pragma once

#include "browsers/ThumbnailDragOut.h"
#include "library/ContentFile.h"
#include "library/ContentType.h"
#include "library/ThumbnailItem.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

class QDrag;

// The one cell of every catalogue grid, drawn for each item of its
// ThumbnailGridView: the window background, the image area inset by 4, the
// purple layer of the selection, the preview button while the pointer is over
// a Layouts or Blanks cell that is not loading, all clipped to a rounded
// rectangle of radius 8, then the selection ring and a soft shadow.
//
// The clicks, the menu and the tool tips are the grid's; the cell says where
// its parts lie, and is the source of a drag out of the grid: a Graphics cell
// with an image hands the platform its thumbnail and its library file, and is
// drawn at half opacity until the drag has delivered or ended.
class ThumbnailCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    // What the image area shows, the first that applies: a thumbnail that
    // could not be obtained says so and offers to try again.
    enum class ImageArea { downloadSpinner, image, loadingSpinner, failed, symbol };
    static ImageArea imageArea(const ThumbnailItem& item, double downloadProgress);
    // The symbol of an item without image, by the file's kind.
    static QString symbolName(ContentFileType type);
    // The caption under a blank: the name without the catalogue's codes
    // ("999", "990", "900", "888", "887") and extensions (".qmrf", ".pdf",
    // ".jpg"), each removed wherever it stands, in that order.
    static QString displayName(const QString& fileName);
    // The preview button's rectangle in a cell.
    static QRect previewButtonRect(const QRect& cell);
    // The "Try Again" button of a cell whose thumbnail failed, and what the
    // cell says above it.
    static QRect retryButtonRect(const QRect& cell);
    static QString failedText() { return QStringLiteral("Not loaded"); }
    static QString retryTitle() { return QStringLiteral("Try Again"); }

    static constexpr double cornerRadius = 8.0;
    static constexpr int imageInset = 4;
    static constexpr int previewButtonSize = 24;
    static constexpr int previewButtonInset = 8;
    static QColor purple() { return QColor(175, 82, 222); }

    explicit ThumbnailCell(ContentType type, QObject* parent = nullptr);

    ContentType type() const { return type_; }
    // Whether a cell shows the preview button when the pointer is over it.
    bool offersPreview(const ThumbnailItem& item) const;

    // The pointer is over `row` (-1: none); the button shows at `opacity`.
    void setHover(int row, double opacity);
    int hoveredRow() const { return hoveredRow_; }
    // The step of the spinners' turn, advanced by the grid while one shows.
    void setSpinnerPhase(int phase) { spinnerPhase_ = phase; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The room the grid gives each item: a column's width and a row's height.
    void setItemRoom(QSize room) { itemRoom_ = room; }

    // The drag-out of the cells (made by the grid with its site type and
    // environment); null until then: no drag.
    void setDragOut(ThumbnailDragOut* dragOut) { dragOut_ = dragOut; }
    ThumbnailDragOut* dragOut() const { return dragOut_; }
    // Runs a drag the cell has prepared and returns when it is over (the
    // platform's QDrag::exec unless set, for tests that play the drop target).
    using DragRunner = std::function<Qt::DropAction(QDrag&)>;
    void setDragRunner(DragRunner runner) { dragRunner_ = std::move(runner); }
    // Drags `item` out of `source`; false when it starts no drag (a design,
    // a blank, a cell without an image).
    bool drag(const ThumbnailItem& item, QObject* source);

private:
    void paintImageArea(QPainter* painter, const QRectF& area, const ThumbnailItem& item, double progress,
                        const QPalette& palette) const;
    void paintSpinner(QPainter* painter, const QRectF& area, const QPalette& palette) const;
    void paintFailed(QPainter* painter, const QRectF& cell, const QPalette& palette) const;
    // The cell's background with its shadow, or its selection layer and ring,
    // `chromeMargin` larger on every side than the cell.
    QPixmap chrome(bool selectedLayer, QSize cell, const QColor& window, qreal ratio) const;
    static constexpr int chromeMargin = 3;
    mutable QHash<QString, QPixmap> chrome_;

    ContentType type_;
    ThumbnailDragOut* dragOut_ = nullptr;
    DragRunner dragRunner_;
    QSize itemRoom_{136, 144};
    int hoveredRow_ = -1;
    double hoverOpacity_ = 0.0;
    int spinnerPhase_ = 0;
};
