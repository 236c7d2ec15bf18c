#include "app/ContentView.h"

#include "app/AppInitializationService.h"
#include "app/StageProgressRow.h"
#include "library/BackupService.h"
#include "library/DesignSyncManager.h"
#include "platform/RichText.h"
#include "text/DesignFonts.h"

#include <QDesktopServices>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QKeyEvent>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The layout, in points (one point a pixel at a device pixel ratio of 1).
constexpr QSize pictureSize{167, 131};
constexpr int pictureDrop = 23;     // the picture is drawn this much lower than its place
constexpr int labelSpacing = 8;     // between picture and caption
constexpr int bandHeight = 180;     // the button band at the bottom
constexpr int rowLift = 47;         // the row of buttons is drawn this much higher than the band
constexpr int columnDrop = 6;       // each column is drawn this much lower
constexpr int columnSpacing = 25;
constexpr int cardMargin = 40;
constexpr int cardSpacing = 16;
constexpr int cardSideGap = 50;     // between the card and the window's left and right edges

// A picture of the welcome artwork at `size`, drawn once per size and pixel ratio.
QPixmap welcomeImage(const QString& name, QSize size, qreal ratio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1@%2x%3@%4").arg(name).arg(size.width()).arg(size.height()).arg(ratio);
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QSvgRenderer renderer(QStringLiteral(":/welcome/%1.svg").arg(name));
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        // Scaled to fit, its proportions kept, centred.
        QSizeF drawn = renderer.defaultSize();
        drawn.scale(QSizeF(size), Qt::KeepAspectRatio);
        const QRectF target((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2, drawn.width(),
                            drawn.height());
        renderer.render(&painter, target);
    }
    cache.insert(key, pixmap);
    return pixmap;
}

QFont pixelFont(QFont font, int pixels, QFont::Weight weight)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

void makeWhite(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    widget->setPalette(palette);
}

// A turning arc in white; it turns only while it is shown.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(32, 32);
        setAccessibleName(QStringLiteral("Loading"));
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.setPen(QPen(QColor(255, 255, 255, 60), 3));
        painter.drawEllipse(ring);
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, -m_angle * 16, 100 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// Black at 50 % over the whole window; it takes the pointer, so nothing under it is reached.
class Dimmer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 128)); }
};

// Black at 80 %, corners rounded by 12 points.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 204));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

// ---- WelcomeButton ----

WelcomeButton::WelcomeButton(const QString& title, const QString& tooltip, const QString& image, QWidget* parent)
    : QAbstractButton(parent), m_image(image)
{
    // The caption is the title in capitals; the accessible name the title itself.
    setText(title.toUpper());
    setAccessibleName(title);
    setToolTip(tooltip);
    setAccessibleDescription(tooltip);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    RichText::Attributes futura;
    futura.fontName = QStringLiteral("Futura-Medium");
    m_captionFont = DesignFonts::font(futura, 14);
    m_captionFont.setPixelSize(14);
    resize(sizeHint());
}

QSize WelcomeButton::sizeHint() const
{
    const QFontMetrics metrics(m_captionFont);
    const int width = std::max(pictureSize.width(), metrics.horizontalAdvance(text()) + 2);
    return {width, pictureSize.height() + labelSpacing + metrics.height()};
}

QRect WelcomeButton::pictureRect() const
{
    return {(width() - pictureSize.width()) / 2, pictureDrop, pictureSize.width(), pictureSize.height()};
}

QRect WelcomeButton::captionRect() const
{
    const int height = QFontMetrics(m_captionFont).height();
    return {0, pictureSize.height() + labelSpacing, width(), height};
}

QRect WelcomeButton::pictureHoverRect() const
{
    // The picture is drawn lower than its place and reaches into the caption's
    // line; over the caption the pointer is not over the picture.
    return pictureRect().intersected(QRect(0, 0, width(), captionRect().top()));
}

QString WelcomeButton::shownImage() const
{
    return m_hovered ? m_image + QLatin1Char('r') : m_image;
}

void WelcomeButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

void WelcomeButton::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(pictureHoverRect().contains(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

void WelcomeButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void WelcomeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(0.55);
    const QRect picture = pictureRect();
    painter.drawPixmap(picture.topLeft(), welcomeImage(shownImage(), picture.size(), devicePixelRatioF()));
    painter.setFont(m_captionFont);
    painter.setPen(Qt::white);
    painter.drawText(captionRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
    if (hasFocus()) {
        // Plainly visible on the cream picture: a solid ring in the
        // selection colour, not a faint dotted line.
        painter.setOpacity(1.0);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 3));
        painter.drawRoundedRect(QRectF(picture).adjusted(4.5, 2.5, -4.5, -21.5), 14, 14);
    }
}

void WelcomeButton::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter press the focused button, as Space does.
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- ContentView ----

ContentView::ContentView(Environment environment, QWidget* parent) : QWidget(parent), m_env(std::move(environment))
{
    setObjectName(QStringLiteral("WelcomeContent"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(sizeHint());

    struct ButtonForm {
        const char* title;
        const char* tooltip;
        const char* image;
    };
    const ButtonForm forms[3] = {
        {"Choose a Design", "Open the design browser to choose a pre-made template", "Welcome_btn_1"},
        {"Design from Scratch", "Open a blank design to create from scratch", "Welcome_btn_2"},
        {"View tutorial", "Open the online tutorial website", "Welcome_btn_3"},
    };
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new WelcomeButton(QLatin1String(forms[i].title), QLatin1String(forms[i].tooltip),
                                         QLatin1String(forms[i].image), this);
    }
    connect(m_buttons[0], &QAbstractButton::clicked, this, [this] {
        if (m_env.openDesignBrowser)
            m_env.openDesignBrowser();
    });
    connect(m_buttons[1], &QAbstractButton::clicked, this, [this] {
        if (m_env.openDesignCreator)
            m_env.openDesignCreator();
    });
    connect(m_buttons[2], &QAbstractButton::clicked, this, &ContentView::openTutorial);

    // Designs that could not be used, named under the buttons: the library
    // is usable without them, so nothing is held up to say so.
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("LibraryNotice"));
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->hide();

    m_overlay = new Dimmer(this);
    m_card = new Card(m_overlay);
    auto* cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(cardMargin, cardMargin, cardMargin, cardMargin);
    cardLayout->setSpacing(cardSpacing);

    const QFont base = font();
    // Spinner above the message.
    m_spinnerPage = new QWidget(m_card);
    auto* spinnerLayout = new QVBoxLayout(m_spinnerPage);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->setSpacing(cardSpacing);
    m_spinner = new Spinner(m_spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_message = new QLabel(m_spinnerPage);
    m_message->setFont(pixelFont(base, 16, QFont::Medium));
    m_message->setAlignment(Qt::AlignCenter);
    makeWhite(m_message);
    spinnerLayout->addWidget(m_message);
    cardLayout->addWidget(m_spinnerPage);

    // The two stages of the first-run synchronisation.
    m_stagesPage = new QWidget(m_card);
    auto* stagesLayout = new QVBoxLayout(m_stagesPage);
    stagesLayout->setContentsMargins(0, 0, 0, 0);
    stagesLayout->setSpacing(cardSpacing);
    m_downloadRow = new StageProgressRow(QStringLiteral("Downloading"), m_stagesPage);
    m_classifyRow = new StageProgressRow(QStringLiteral("Classifying"), m_stagesPage);
    stagesLayout->addWidget(m_downloadRow);
    stagesLayout->addWidget(m_classifyRow);
    m_stagesPage->setMinimumWidth(360);
    cardLayout->addWidget(m_stagesPage);

    // The failed download, its reason and another try.
    m_failurePage = new QWidget(m_card);
    auto* failureLayout = new QVBoxLayout(m_failurePage);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->setSpacing(cardSpacing);
    m_errorTitle = new QLabel(QLatin1String(failureTitle), m_failurePage);
    m_errorTitle->setAccessibleName(m_errorTitle->text());
    m_errorTitle->setFont(pixelFont(base, 16, QFont::Medium));
    m_errorTitle->setAlignment(Qt::AlignCenter);
    makeWhite(m_errorTitle);
    failureLayout->addWidget(m_errorTitle);
    m_errorText = new QLabel(m_failurePage);
    m_errorText->setFont(pixelFont(base, 13, QFont::Normal));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    makeWhite(m_errorText);
    failureLayout->addWidget(m_errorText);
    m_retry = new QPushButton(QStringLiteral("Retry"), m_failurePage);
    m_retry->setAccessibleName(QStringLiteral("Retry"));
    // Return presses it as Space does (outside a dialog a push button leaves
    // Return alone).
    m_retry->setAutoDefault(true);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_env.retry)
            m_env.retry();
    });
    failureLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    cardLayout->addWidget(m_failurePage);

    WelcomeState initial;
    m_state = initial;
    m_state.loadingMessage.clear(); // differs, so setState applies everything
    setState(initial);
}

ContentView::~ContentView() = default;

ContentView::Overlay ContentView::overlay() const
{
    if (m_state.failed())
        return Overlay::failure;
    if (m_state.staged())
        return Overlay::stages;
    if (m_state.busy())
        return Overlay::spinner;
    return Overlay::none;
}

void ContentView::setState(const WelcomeState& state)
{
    if (state == m_state)
        return;
    m_state = state;
    const Overlay shown = overlay();
    // Busy, or failed: the browsers would be empty.
    const bool enabled = !state.busy() && !state.failed();
    for (WelcomeButton* button : m_buttons)
        button->setEnabled(enabled);

    m_message->setText(state.loadingMessage);
    m_message->setAccessibleName(state.loadingMessage);
    m_downloadRow->setValues(state.downloadProgress, state.downloadProcessed, state.downloadTotal);
    m_classifyRow->setValues(state.classifyProgress, state.classifyProcessed, state.classifyTotal);
    const QString notice = state.notice.value_or(QString());
    m_notice->setText(notice);
    m_notice->setAccessibleName(notice);
    m_notice->setVisible(!notice.isEmpty() && shown == Overlay::none);
    placeButtons();
    const QString error = state.downloadError.value_or(QString());
    m_errorText->setText(error);
    m_errorText->setAccessibleName(error);

    m_spinnerPage->setVisible(shown == Overlay::spinner);
    m_stagesPage->setVisible(shown == Overlay::stages);
    m_failurePage->setVisible(shown == Overlay::failure);
    m_overlay->setVisible(shown != Overlay::none);
    placeOverlay();
    placeFocus();
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeFocus();
}

void ContentView::placeFocus()
{
    QWidget* want = nullptr;
    if (m_failurePage->isVisibleTo(this))
        want = m_retry;
    else if (m_buttons[0]->isEnabled())
        want = m_buttons[0];
    if (!want)
        return;
    // Left where the user put it while that is still there to use.
    QWidget* focus = window()->focusWidget();
    const bool usable = focus && isAncestorOf(focus) && focus->isVisibleTo(this) && focus->isEnabled()
                        && !(want == m_retry && !m_failurePage->isAncestorOf(focus));
    if (!usable)
        want->setFocus(Qt::OtherFocusReason);
}

void ContentView::follow(BackupService& backup, AppInitializationService& initializer, DesignSyncManager& sync)
{
    QPointer<BackupService> b(&backup);
    QPointer<AppInitializationService> i(&initializer);
    QPointer<DesignSyncManager> s(&sync);
    m_read = [b, i, s, this] {
        WelcomeState state = m_state;
        if (b) {
            state.downloading = b->isDownloadingRequiredFiles();
            state.downloadError = b->downloadError() ? std::optional<QString>(b->downloadError()->localizedDescription())
                                                     : std::nullopt;
        }
        if (i) {
            state.preloading = i->isPreloading();
            state.loadingMessage = i->loadingMessage();
            // The download's message carries how many files are in.
            if (b && b->isDownloadingRequiredFiles()
                && state.loadingMessage == QLatin1String(AppInitializationService::downloadingMessage))
                state.loadingMessage = b->downloadingText();
        }
        // A quiet run (designs asked for again) shows nothing.
        if (s && !s->isQuiet()) {
            state.syncing = s->isSyncing();
            state.downloadProgress = s->downloadProgress();
            state.classifyProgress = s->classifyProgress();
            state.downloadProcessed = s->downloadProcessed();
            state.downloadTotal = s->downloadTotal();
            state.classifyProcessed = s->classifyProcessed();
            state.classifyTotal = s->classifyTotal();
            // A synchronisation that failed (nothing stored, a batch that
            // never came) shows its reason and Retry, as a failed download does.
            if (!state.downloadError && !state.syncing && s->failure())
                state.downloadError = *s->failure();
            state.notice = s->notice();
        }
        return state;
    };
    const auto changed = [this] { scheduleRead(); };
    connect(&backup, &BackupService::isDownloadingRequiredFilesChanged, this, changed);
    connect(&backup, &BackupService::downloadErrorChanged, this, changed);
    connect(&backup, &BackupService::requiredFilesPresentChanged, this, changed);
    connect(&initializer, &AppInitializationService::isPreloadingChanged, this, changed);
    connect(&initializer, &AppInitializationService::loadingMessageChanged, this, changed);
    connect(&sync, &DesignSyncManager::isSyncingChanged, this, changed);
    connect(&sync, &DesignSyncManager::isFinishedChanged, this, changed);
    connect(&sync, &DesignSyncManager::downloadProgressChanged, this, changed);
    connect(&sync, &DesignSyncManager::classifyProgressChanged, this, changed);
    connect(&sync, &DesignSyncManager::downloadProcessedChanged, this, changed);
    connect(&sync, &DesignSyncManager::downloadTotalChanged, this, changed);
    connect(&sync, &DesignSyncManager::classifyProcessedChanged, this, changed);
    connect(&sync, &DesignSyncManager::classifyTotalChanged, this, changed);
    readServices();
}

void ContentView::scheduleRead()
{
    // Many changes in one turn of the event loop make one redraw.
    if (m_readPending)
        return;
    m_readPending = true;
    QMetaObject::invokeMethod(this, &ContentView::readServices, Qt::QueuedConnection);
}

void ContentView::readServices()
{
    m_readPending = false;
    if (m_read)
        setState(m_read());
}

void ContentView::openTutorial()
{
    const QUrl address = m_env.tutorialAddress ? m_env.tutorialAddress() : QUrl();
    if (!address.isValid())
        return;
    const bool opened = m_env.openUrl ? m_env.openUrl(address) : QDesktopServices::openUrl(address);
    if (opened)
        return;
    // Without a browser the desktop says nothing to the user: we do.
    const AppAlert alert = AppAlerts::linkNotOpened(QStringLiteral("View tutorial"), address);
    if (m_env.ask)
        m_env.ask(window(), alert);
    else
        AppAlerts::show(window(), alert);
}

void ContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(43, 58, 103));
    painter.drawPixmap(0, 0, welcomeImage(QStringLiteral("Welcome_background"), size(), devicePixelRatioF()));
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
    placeOverlay();
}

void ContentView::placeButtons()
{
    // The notice lies under the buttons, in the gap the row leaves above the
    // window's edge; a notice of more lines than that gap holds lifts the
    // row by the rest, so it never covers a caption.
    constexpr int noticeSide = 24;
    constexpr int noticeMargin = 8;
    const int noticeWidth = std::max(0, width() - 2 * noticeSide);
    const int noticeHeight =
        m_notice && !m_notice->text().isEmpty() ? std::max(0, m_notice->heightForWidth(noticeWidth)) : 0;
    const int below = rowLift - columnDrop - 2 * noticeMargin;
    const int lift = std::max(0, noticeHeight - below);

    int total = columnSpacing * 2;
    for (WelcomeButton* button : m_buttons)
        total += button->sizeHint().width();
    const int rowBottom = height() - bandHeight - rowLift + bandHeight - lift;
    int x = (width() - total) / 2;
    for (WelcomeButton* button : m_buttons) {
        const QSize size = button->sizeHint();
        button->setGeometry(x, rowBottom - size.height() + columnDrop, size.width(), size.height());
        x += size.width() + columnSpacing;
    }
    if (m_notice)
        m_notice->setGeometry(noticeSide, height() - noticeHeight - noticeMargin, noticeWidth, noticeHeight);
}

void ContentView::placeOverlay()
{
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    m_card->layout()->activate();
    QSize card = m_card->sizeHint();
    card.setWidth(std::min(card.width(), width() - 2 * cardSideGap));
    card.setHeight(std::min(card.height(), height()));
    m_card->setGeometry(QRect(QPoint((width() - card.width()) / 2, (height() - card.height()) / 2), card));
}

#include "moc_ContentView.cpp"
