#include "app/WelcomeWindow.h"

#include "app/WindowManager.h"
#include "platform/PlatformPaths.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <QWindow>

WelcomeWindow::WelcomeWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(WindowManager::welcomeTitle);
    setAccessibleName(WindowManager::welcomeTitle);
    setObjectName(WindowManager::welcomeName);
    // Titled and closable: neither minimised nor maximised.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    m_content = new QWidget(this);
    m_content->setFixedSize(contentSize);
    auto* layout = new QVBoxLayout(m_content);
    auto* name = new QLabel(QLatin1String(PlatformPaths::applicationName), m_content);
    name->setAlignment(Qt::AlignCenter);
    QFont font = name->font();
    font.setPointSizeF(font.pointSizeF() * 2.5);
    font.setBold(true);
    name->setFont(font);
    layout->addWidget(name);
    setCentralWidget(m_content);
    // The window follows its content and the menu bar: it cannot be resized.
    this->layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The manager searches the platform windows by name.
    winId();
    windowHandle()->setObjectName(WindowManager::welcomeName);
}

void WelcomeWindow::setContent(QWidget* content)
{
    content->setFixedSize(contentSize);
    QWidget* old = takeCentralWidget();
    setCentralWidget(content);
    m_content = content;
    delete old;
}

#include "moc_WelcomeWindow.cpp"
