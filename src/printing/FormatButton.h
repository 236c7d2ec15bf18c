#pragma once

#include <QAbstractButton>
#include <QString>

// A choice shown as a picture tile above its label, highlighted while
// selected and dimmed while disabled. The picture is one of the image
// resources named after it ("CardFoldSingle" and its siblings).
class FormatButton : public QAbstractButton {
    Q_OBJECT
public:
    FormatButton(const QString& label, const QString& imageName, QWidget* parent = nullptr);

    QString imageName() const { return m_imageName; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The resource path of a named image; empty when there is none.
    static QString imagePath(const QString& imageName);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_imageName;
    bool m_selected = false;
};
