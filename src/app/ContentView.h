#pragma once

#include "app/AppAlerts.h"

#include <QAbstractButton>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AppInitializationService;
class BackupService;
class DesignSyncManager;
class QLabel;
class QPushButton;
class StageProgressRow;

// What the welcome screen shows of the start-up: the library folder service's
// download, the preparation's message and preload, the first-run
// synchronisation's two stages.
struct WelcomeState {
    bool downloading = false; // required files being downloaded
    bool preloading = false;  // catalogues being loaded
    bool syncing = false;     // first-run synchronisation
    QString loadingMessage = QStringLiteral("Initializing...");
    double downloadProgress = 1.0;
    double classifyProgress = 1.0;
    qint64 downloadProcessed = 0;
    qint64 downloadTotal = 0;
    qint64 classifyProcessed = 0;
    qint64 classifyTotal = 0;
    std::optional<QString> downloadError; // the last download's failure
    // Designs the last synchronisation could not use, named for the user;
    // the library is usable without them.
    std::optional<QString> notice;

    bool busy() const { return downloading || preloading || syncing; }
    bool staged() const { return downloadProgress < 1.0 || classifyProgress < 1.0; }
    // A failed download that nothing is retrying yet.
    bool failed() const { return downloadError.has_value() && !downloading; }
    bool operator==(const WelcomeState&) const = default;
};

// One of the welcome screen's picture buttons: the picture (its "r" image
// while the pointer is over the picture itself, not the caption) above the
// caption in capitals. The whole of it is the click target.
class WelcomeButton : public QAbstractButton {
    Q_OBJECT
public:
    WelcomeButton(const QString& title, const QString& tooltip, const QString& image, QWidget* parent = nullptr);

    bool isPictureHovered() const { return m_hovered; }
    // The name of the picture shown now.
    QString shownImage() const;
    QRect pictureRect() const;
    QRect captionRect() const;
    // Where the pointer counts as over the picture: the picture drawn, down to the caption.
    QRect pictureHoverRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    QString m_image;
    QFont m_captionFont;
    bool m_hovered = false;
};

// The content of the welcome window: the artwork, three picture buttons and,
// while the library is being prepared or synchronised or its download failed,
// a dimmed overlay with a card that says so. The buttons are disabled while
// anything is busy and while the failure shows; the stages alone leave them enabled.
class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class Overlay { none, spinner, stages, failure };

    struct Environment {
        std::function<void()> openDesignBrowser;
        std::function<void()> openDesignCreator;
        // The tutorial page's address (invalid: nothing opens).
        std::function<QUrl()> tutorialAddress;
        // Opens an address in the web browser; the desktop's when unset.
        std::function<bool(const QUrl&)> openUrl;
        // Tells that a page could not be opened; AppAlerts::show when unset.
        AppAlerts::Ask ask;
        // Runs the library start-up task again.
        std::function<void()> retry;
    };

    static constexpr const char* failureTitle = "The content library could not be downloaded.";

    explicit ContentView(Environment environment, QWidget* parent = nullptr);
    ~ContentView() override;

    // Follows the application's services from now on (their current values at once).
    void follow(BackupService& backup, AppInitializationService& initializer, DesignSyncManager& sync);
    // Shows `state` (what follow() does for each change, at most once per turn of the event loop).
    void setState(const WelcomeState& state);
    const WelcomeState& state() const { return m_state; }

    Overlay overlay() const;
    WelcomeButton* chooseButton() const { return m_buttons[0]; }
    WelcomeButton* scratchButton() const { return m_buttons[1]; }
    WelcomeButton* tutorialButton() const { return m_buttons[2]; }
    StageProgressRow* downloadRow() const { return m_downloadRow; }
    StageProgressRow* classifyRow() const { return m_classifyRow; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* errorLabel() const { return m_errorText; }
    QPushButton* retryButton() const { return m_retry; }
    // The line under the buttons naming designs that could not be used.
    QLabel* noticeLabel() const { return m_notice; }
    QWidget* card() const { return m_card; }
    // The welcome window's content size; its host sets the real one.
    QSize sizeHint() const override { return {800, 596}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The keyboard starts on what can be used: Retry over a failure, else the
    // first button, unless it is already on something shown and usable.
    void placeFocus();
    void placeButtons();
    void placeOverlay();
    void scheduleRead();
    void readServices();
    void openTutorial();

    Environment m_env;
    WelcomeState m_state;
    WelcomeButton* m_buttons[3] = {};
    QWidget* m_overlay = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QWidget* m_stagesPage = nullptr;
    QWidget* m_failurePage = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_message = nullptr;
    StageProgressRow* m_downloadRow = nullptr;
    StageProgressRow* m_classifyRow = nullptr;
    QLabel* m_errorTitle = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_notice = nullptr;
    std::function<WelcomeState()> m_read;
    bool m_readPending = false;
};
