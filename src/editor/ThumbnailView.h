#pragma once

#include <QAbstractButton>
#include <QImage>

// A selectable picture tile with a caption: the picture fitted into a white
// frame 120 pixels wide (narrower when the tile is, as beside a scroll bar)
// and that width × aspect ratio high, rounded, outlined and
// softly shadowed, its title under it; the outline and the title take the
// accent colour when selected. A click anywhere on the padded tile, gaps
// included, clicks it. Named by its title.
class ThumbnailView : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int frameWidth = 120;
    static constexpr int spacing = 4;       // between the picture and its caption
    static constexpr int verticalPadding = 4;
    static constexpr double cornerRadius = 8.0;
    static constexpr int captionPointSize = 12;

    // `aspectRatio` is the frame's height over its width.
    ThumbnailView(const QImage& image, const QString& title, double aspectRatio, QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    const QString& title() const { return m_title; }

    // The picture's frame in the tile.
    QRect pictureFrame() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QFont captionFont() const;
    int captionHeight(int width) const;
    // The frame's size in a tile `width` wide.
    int frameWidthIn(int width) const;
    int frameHeightIn(int width) const;

    // Room at the sides for the shadow.
    static constexpr int sideMargin = 6;
    static constexpr int minimumFrameWidth = 40;
    QImage m_image;
    QString m_title;
    double m_aspectRatio;
    bool m_selected = false;
    // The caption's height at the last width asked: a page list lays out
    // every tile at one width, asking each several times.
    mutable int m_captionWidth = -1;
    mutable int m_captionHeight = 0;
};
