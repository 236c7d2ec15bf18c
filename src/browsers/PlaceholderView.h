#pragma once

#include <QLabel>

// The empty face of a browser or picker: a large symbol over a title, both
// muted, centred in all the space it is given. Read as a label (its title).
class PlaceholderView : public QLabel {
    Q_OBJECT
public:
    static constexpr int spacing = 12;
    static constexpr int symbolPointSize = 36;

    PlaceholderView(const QString& title, const QString& systemImage, QWidget* parent = nullptr);

    QString title() const { return text(); }
    const QString& systemImage() const { return systemImage_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    QString systemImage_;
};
