#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class SettingsStore;

// "About Tallowby Quillory v23": our artwork with the version line across its
// lower edge, closed by its button or Escape. One window for the run; the
// line is read again each time the window is shown after a close.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 415;
    static constexpr int height = 330;

    // The frame is kept in settings when given.
    explicit AboutWindow(SettingsStore* settings = nullptr, QWidget* parent = nullptr);

    // Fronts the window, its content made again after a close.
    void present();
    // The version line shown now; empty without content.
    QString versionLine() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setupContent();

    SettingsStore* m_settings;
    bool m_placed = false;
    QPointer<QWidget> m_content;
    QPointer<QLabel> m_version;
};
