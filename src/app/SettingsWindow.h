#pragma once

#include "app/AppAlerts.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QListWidget;
class QStackedWidget;
class SettingsStore;

// "Settings": the list "General"/"Advanced" beside its panes, "Done" below
// them (Escape does the same). Every control
// writes its key to the settings store at once and follows the store's
// announcements, so a change made anywhere shows here. One window for the
// run; its content is dropped when it closes and made again, on "General",
// when it is shown next.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        SettingsStore* settings = nullptr;
        AppAlerts::Ask ask; // AppAlerts::show when unset
        // Clears the library and restarts ("Clear and Restart").
        std::function<void()> clearCache;
        // The installed families, each offered once; QFontDatabase::families()
        // when unset.
        std::function<QStringList()> families;
    };

    static constexpr int width = 700;
    static constexpr int height = 400;

    explicit SettingsWindow(Environment environment, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Fronts the window, its content made again after a close.
    void present();
    bool hasContent() const { return m_content != nullptr; }

    // "Reset" of "Reset Settings": the four defaults, written even when
    // already stored.
    void resetAllSettings();
    // The two buttons of the "Advanced" pane, alerts included.
    void askToResetSettings();
    void askToClearCachedData();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupContent();
    QWidget* makeGeneralPane();
    QWidget* makeAdvancedPane();
    void follow(const QString& key);
    // A row of the "Default Font" box, at `row` or last.
    void addFontRow(const QString& family, int row = -1);
    void showDefaultFont();

    Environment m_env;
    bool m_placed = false;
    int m_observer = 0;
    QAction* m_closeAction = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QListWidget> m_list;
    QPointer<QComboBox> m_units;
    QPointer<QComboBox> m_fonts;
    QPointer<QCheckBox> m_welcome;
};
