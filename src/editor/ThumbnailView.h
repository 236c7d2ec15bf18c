#pragma once

#include <QAbstractButton>
#include <QImage>

// A selectable tile: an image above its title, the selected one marked in the
// accent colour; a click selects it. Named by its title.
class ThumbnailView : public QAbstractButton {
    Q_OBJECT
public:
    // `aspectRatio` is the image's height over its width.
    ThumbnailView(const QImage& image, const QString& title, double aspectRatio, QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    const QString& title() const { return m_title; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int titleHeight = 18;
    QImage m_image;
    QString m_title;
    double m_aspectRatio;
    bool m_selected = false;
};
