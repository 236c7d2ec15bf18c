/*
 * Paints a small fixed-size window of drawn artwork with the version text laid over it, and
 * manages its showing and closing. The constructor builds the content once. A close then throws
 * the content away but keeps the window object, so present() must build it again before showing.
 * The two guarded pointers m_content and m_version carry that state between the calls: null means
 * there is nothing to show.
 */
#include "app/AboutWindow.h"

#include "app/AppVersion.h"
#include "platform/WindowFrame.h"

#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The About artwork: a folded card on a dusk sky with the program's name.
class AboutArtwork : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Every coordinate is a fraction of the widget's size, so the drawing follows the size
    // constants. At 415 by 330 the spine shared by both leaves stands at x = 207.5.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        QLinearGradient sky(area.topLeft(), area.bottomLeft());
        sky.setColorAt(0, QColor(0x27, 0x3c, 0x75));
        sky.setColorAt(0.65, QColor(0x8e, 0x5a, 0x9b));
        sky.setColorAt(1, QColor(0xe9, 0x8d, 0x6b));
        p.fillRect(area, sky);

        // A card standing open: two leaves, the front one lit.
        const qreal w = area.width();
        const qreal h = area.height();
        QPainterPath back;
        back.moveTo(w * 0.50, h * 0.22);
        back.lineTo(w * 0.70, h * 0.16);
        back.lineTo(w * 0.70, h * 0.62);
        back.lineTo(w * 0.50, h * 0.70);
        back.closeSubpath();
        p.fillPath(back, QColor(255, 255, 255, 170));
        QPainterPath front;
        front.moveTo(w * 0.50, h * 0.22);
        front.lineTo(w * 0.31, h * 0.15);
        front.lineTo(w * 0.31, h * 0.62);
        front.lineTo(w * 0.50, h * 0.70);
        front.closeSubpath();
        p.fillPath(front, QColor(255, 255, 255, 235));
        p.setPen(QPen(QColor(0xe9, 0x8d, 0x6b), 3));
        // The centre x of 0.405 is midway between the front leaf's edges at 0.31 and 0.50. Both
        // radii come from the width, about 18.7 at 415, which keeps it a circle in a window that
        // is not square.
        p.drawEllipse(QPointF(w * 0.405, h * 0.40), w * 0.045, w * 0.045);

        QFont title = font();
        title.setPointSize(22);
        title.setBold(true);
        p.setFont(title);
        p.setPen(Qt::white);
        // The band runs from 0.72 to 0.84 of the height, about 238 to 277 of 330, leaving the
        // strip below it for the version label.
        p.drawText(QRectF(0, h * 0.72, w, h * 0.12), Qt::AlignCenter, QStringLiteral("Tallowby Quillory"));
    }
};

} // namespace

AboutWindow::AboutWindow(SettingsStore* settings, QWidget* parent) : QWidget(parent, Qt::Window), m_settings(settings)
{
    const QString title = QStringLiteral("About Tallowby Quillory v23");
    setWindowTitle(title);
    setAccessibleName(title);
    setObjectName(QStringLiteral("AboutWindow"));
    // CustomizeWindowHint drops the default decorations, so just the title and the close button
    // named here are asked for.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(width, height);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    setupContent();
}

void AboutWindow::setupContent()
{
    auto* artwork = new AboutArtwork(this);
    auto* column = new QVBoxLayout(artwork);
    column->setContentsMargins(0, 0, 0, 10);
    // The stretch takes the spare height and pushes the label down to the 10 pixel bottom margin.
    column->addStretch();
    auto* version = new QLabel(AppVersion::versionText(), artwork);
    version->setAccessibleName(version->text());
    version->setAlignment(Qt::AlignHCenter);
    QFont font(QStringLiteral("Futura"));
    font.setStyleName(QStringLiteral("Medium"));
    font.setPointSize(14);
    version->setFont(font);
    QPalette palette = version->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    version->setPalette(palette);
    auto* shadow = new QGraphicsDropShadowEffect(version);
    // With no offset the blur spreads evenly round the letters, setting the white text off from
    // the light lower sky.
    shadow->setBlurRadius(5);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 84));
    version->setGraphicsEffect(shadow);
    column->addWidget(version);
    layout()->addWidget(artwork);
    m_content = artwork;
    m_version = version;
}

QString AboutWindow::versionLine() const
{
    return m_version ? m_version->text() : QString();
}

void AboutWindow::present()
{
    if (!m_content)
        setupContent();
    // The saved frame is applied on the first showing alone; later ones leave the window where it
    // was.
    if (!m_placed) {
        m_placed = true;
        WindowFrame::restoreOrCentre(*this, m_settings, QStringLiteral("AboutWindow"));
    }
    show();
    raise();
    activateWindow();
}

void AboutWindow::keyPressEvent(QKeyEvent* event)
{
    // It asks nothing: Escape closes it as its close button does.
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AboutWindow::closeEvent(QCloseEvent* event)
{
    // The frame is kept first, while the window is still open and in place.
    WindowFrame::keep(*this, m_settings, QStringLiteral("AboutWindow"));
    if (QWidget* content = m_content.data()) {
        // Both pointers are cleared now because deleteLater leaves the old widget alive until the
        // event loop runs. A present() before then would otherwise take it for usable content.
        // Hiding it also takes it out of the layout's reckoning, so new content gets the whole
        // area.
        m_content = nullptr;
        m_version = nullptr;
        content->hide();
        content->deleteLater();
    }
    QWidget::closeEvent(event);
}

#include "moc_AboutWindow.cpp"
