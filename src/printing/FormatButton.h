#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QColor>
#include <QString>

// A choice shown as a picture tile above its caption: a 60-point tile of
// corner 8 on a light grey, the picture fitted into 45 × 45 points, and a
// caption of 10 points. The chosen tile of a group (its owner says which) has
// a 1-point blue outline and a blue caption while it is enabled; a disabled
// tile is dimmed and never shows the choice; a read-only tile shows it
// without looking like a button. The picture is one of the image
// resources named after it ("CardFoldSingle" and its siblings), or a plain
// document symbol when there is none of that name.
class FormatButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int tileSize = 60;
    static constexpr int pictureSize = 45;
    static constexpr double cornerRadius = 8;
    static constexpr double captionPoints = 10;

    FormatButton(const QString& label, const QString& imageName, QWidget* parent = nullptr);

    QString imageName() const { return m_imageName; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // A tile that only shows a choice made elsewhere: it takes no clicks, no
    // focus and no pointing hand, is drawn flat (no tile behind its picture),
    // and the one not chosen is dimmed; screen readers hear it as read only.
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // The resource path of a named image; empty when there is none.
    static QString imagePath(const QString& imageName);
    // The picture the tile shows: its image, or the document symbol.
    QString shownImagePath() const;

    // How the tile is drawn in its present state.
    struct Look {
        double groundOpacity; // of the grey tile
        double pictureOpacity;
        bool outline;         // the blue selection outline
        QColor captionColor;
    };
    Look look() const;
    // The system colours the tile is drawn with.
    static QColor blue() { return QColor(0, 122, 255); }
    static QColor grey() { return QColor(142, 142, 147); }

    QSize sizeHint() const override;

    // The other tile of its row: an arrow key chooses it, as an arrow does in
    // a group of radio buttons.
    void setPartner(FormatButton* partner) { m_partner = partner; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF tileRect() const;

    QString m_imageName;
    bool m_selected = false;
    bool m_readOnly = false;
    QPointer<FormatButton> m_partner;
};
