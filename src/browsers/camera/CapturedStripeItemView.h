#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QMimeData;
class QToolButton;

// One photo of the picker's camera strip: a square thumbnail of `size`, the
// photo filling it and cut to a rounded clip, ringed (3 px accent when
// selected, else 1 px grey at 50 %) over a shadow (radius 4 or 1), and below
// it the button "Delete photo". A click calls onSelect, a double click
// onInsert, a drag offers the file. A file that cannot be read as an image
// shows a faint placeholder instead, without clicks or drag; its delete
// button still works. The photo is decoded, scaled to the square, on a worker.
class CapturedStripeItemView : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    CapturedStripeItemView(const QString& filePath, bool isSelected, qreal size, Callback onSelect,
                           Callback onInsert, Callback onDelete, QWidget* parent = nullptr);

    const QString& filePath() const { return m_filePath; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    qreal itemSize() const { return m_size; }

    enum class Face { loading, photo, placeholder };
    Face face() const { return m_face; }
    // Where the thumbnail's square lies in the item.
    QRect thumbnailRect() const;
    QToolButton* deleteButton() const { return m_delete; }
    // What a drag of the thumbnail offers; null for the placeholder.
    QMimeData* makeDragData() const;

    // Room around the square for the widest shadow.
    static constexpr int shadowMargin = 4;

    QSize sizeHint() const override;

signals:
    // The photo has been read (or found unreadable).
    void faceChanged(Face face);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void load();
    void paintPhoto(QPainter& painter) const;
    void paintPlaceholder(QPainter& painter) const;

    QString m_filePath;
    bool m_isSelected = false;
    qreal m_size = 0;
    Callback m_onSelect;
    Callback m_onInsert;
    Callback m_onDelete;
    Face m_face = Face::loading;
    QImage m_thumbnail;
    QToolButton* m_delete = nullptr;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_doubleClicked = false;
};
