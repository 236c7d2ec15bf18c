#pragma once

#include <QMainWindow>

class QLabel;

// The welcome window: "Tallowby Quillory v23", object name "Main Window" (the
// window manager finds it by either), 800 × 596 of content that cannot be
// resized, titled and closable. Closing hides it; it is shown again as it was.
// Its content is a plain page with the program's name until the welcome
// screen is set in its place.
class WelcomeWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize contentSize{800, 596};

    explicit WelcomeWindow(QWidget* parent = nullptr);

    // The window's content: the welcome screen takes this place.
    QWidget* content() const { return m_content; }
    // Puts `content` in the place of the current content, at the content size.
    void setContent(QWidget* content);

private:
    QWidget* m_content = nullptr;
};
