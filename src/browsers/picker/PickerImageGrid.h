#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QAction;

// One cell of the Photos and Computer grids: an image scaled to fill a
// rounded square, a thin gray outline, a blue one and a blue glow while
// selected. Named after its file for assistive tools and its tooltip; its
// context menu holds "Delete"; dragging it offers the file.
class PickerImageCell : public QWidget {
    Q_OBJECT
public:
    PickerImageCell(const QString& path, const QImage& image, QWidget* parent = nullptr);

    const QString& path() const { return m_path; }
    const QImage& image() const { return m_image; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setSide(int side);
    QAction* deleteAction() const { return m_delete; }

    QSize sizeHint() const override;

signals:
    void clicked(const QString& path);
    void doubleClicked(const QString& path);
    void deleteRequested(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_path;
    QImage m_image;
    QAction* m_delete;
    int m_side = 100;
    bool m_selected = false;
    bool m_pressed = false;
    bool m_afterDoubleClick = false;
    QPoint m_pressPoint;
};

// The scrolling grid of those cells: as many columns as fit, each at least
// one cell side wide, the cells centred in their columns, in the order given.
// It takes the keyboard focus: the arrow keys, Home and End choose a cell
// (the first while none is chosen) and keep it in view; Return goes on to
// the window's default action.
class PickerImageGrid : public QScrollArea {
    Q_OBJECT
public:
    struct Item {
        QString path;
        QImage image; // null: an empty cell
    };
    static constexpr int padding = 16;
    static constexpr int spacing = 8;

    explicit PickerImageGrid(QWidget* parent = nullptr);

    void setItems(const QList<Item>& items);
    void setSelectedPath(const QString& path);
    // The cells' side in points (the preview scale × 100).
    void setCellSide(int side);
    int cellSide() const { return m_side; }

    QList<PickerImageCell*> cells() const;
    PickerImageCell* cell(const QString& path) const;

signals:
    void clicked(const QString& path);
    void doubleClicked(const QString& path);
    void deleteRequested(const QString& path);
    // A cell chosen by the keyboard: selected at once, no click delay.
    void chosen(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutCells();

    QWidget* m_content;
    QList<PickerImageCell*> m_cells;
    QString m_selected;
    int m_side = 100;
    int m_columns = 1;
};
