/*
 * Shows what an uninstall removes and keeps, and leads the user through it. The constructor fills
 * in missing environment functions, makes the service and builds the page from the service's two
 * location lists. uninstall() asks for confirmation, runs the quit review and only then starts the
 * service, whose callback ends in finish(), where the outcome is shown and the program quits.
 * Closing the window stores its frame, and present() restores that frame the first time it is
 * shown.
 */
#include "app/UninstallWindow.h"

#include <QKeyEvent>

#include "platform/PlatformPaths.h"
#include "platform/WindowFrame.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Sizes in pixels, as the rest of the fixed layout: point sizes grow with
// the screen's resolution and would overflow the window.
QLabel* label(const QString& text, int pixelSize, bool bold, QWidget* parent)
{
    // The visible text doubles as the accessible name, so screen readers get the same words.
    auto* l = new QLabel(text, parent);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    l->setFont(font);
    l->setAccessibleName(text);
    return l;
}

// A red bin, drawn: no platform symbol set to take it from.
QPixmap trashSymbol()
{
    // All strokes stay inside the 48 pixel square: the lowest edge is at 14 + 29 = 43, and half
    // the 3 pixel pen brings it to 44.5.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(0xd7, 0x26, 0x1e);
    p.setPen(QPen(red, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(8, 11), QPointF(40, 11));
    p.drawLine(QPointF(19, 11), QPointF(20, 6));
    p.drawLine(QPointF(20, 6), QPointF(28, 6));
    p.drawLine(QPointF(28, 6), QPointF(29, 11));
    p.drawRoundedRect(QRectF(12, 14, 24, 29), 3, 3);
    // Three ribs centred on x = 24, the middle of a body that spans 12 to 36.
    for (qreal x : {19.0, 24.0, 29.0})
        p.drawLine(QPointF(x, 20), QPointF(x, 37));
    return pixmap;
}

} // namespace

// Only the path decides the wording: "/usr/bin" gets the package manager text, "/home/me/build"
// the one about deleting the build folder. Nothing is removed here.
QString UninstallWindow::programRemoval(const QString& programFolder)
{
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    // A program under a system prefix came from a package; one elsewhere was
    // built from its sources and its menu entry installed by "./dev.sh".
    const bool packaged = folder.startsWith(QLatin1String("/usr/")) || folder.startsWith(QLatin1String("/opt/"));
    if (packaged)
        return QStringLiteral("The program itself stays in %1: remove it with the package manager that installed it "
                              "(for example Software, or \"sudo apt remove\" with the package's name).")
            .arg(QDir::toNativeSeparators(folder));
    const QString data = QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    const QString id = QLatin1String(PlatformPaths::bundleIdentifier);
    // %3 stands in three file names and one argument fills them all. The three values are put in
    // together, so a percent sign in a folder name is not taken for a placeholder.
    return QStringLiteral("The program itself stays in %1, where it was built: delete that folder. If you added it to "
                          "the menu with \"./dev.sh install-desktop\", delete also, in %2: applications/%3.desktop, "
                          "mime/packages/%3.xml, icons/hicolor/scalable/apps/%3.svg and "
                          "icons/hicolor/scalable/mimetypes/application-x-qmrf.svg.")
        .arg(QDir::toNativeSeparators(folder), data, id);
}

UninstallWindow::UninstallWindow(Environment environment, QWidget* parent)
    : QWidget(parent, Qt::Window), m_env(std::move(environment))
{
    // Filled in here so that later code can call ask and open without testing them; reviewQuit and
    // quit may stay unset and are tested where they are used.
    if (!m_env.ask)
        m_env.ask = &AppAlerts::show;
    if (!m_env.open)
        m_env.open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // Made before the page is built, since the sections below read their rows from it. As a child
    // of the window it is destroyed with it.
    m_service = new UninstallService(m_env.service, this);

    const QString title = QStringLiteral("Uninstall Tallowby Quillory");
    setWindowTitle(title);
    setAccessibleName(title);
    setObjectName(QStringLiteral("UninstallWindow"));
    // CustomizeWindowHint turns off the default title bar buttons, leaving just the title and the
    // close button named here.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(width, height);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(trashSymbol());
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    QLabel* heading = label(title, 20, true, this);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);

    // Each location by its path, with what it holds: what goes, then what stays.
    const auto section = [this, column](const QString& caption, const QList<UninstallService::Location>& rows) {
        column->addWidget(label(caption, 13, true, this));
        auto* list = new QVBoxLayout;
        list->setSpacing(4);
        list->setContentsMargins(16, 0, 0, 0);
        for (const UninstallService::Location& row : rows) {
            // Paths can be longer than the fixed width, so lines wrap, and they can be selected
            // with the mouse for copying.
            QLabel* line = label(QStringLiteral("•  %1: %2").arg(QDir::toNativeSeparators(row.path), row.holds), 12,
                                 false, this);
            line->setWordWrap(true);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            list->addWidget(line);
        }
        column->addLayout(list);
    };
    section(QStringLiteral("This removes:"), m_service->removedLocations());
    QList<UninstallService::Location> kept = m_service->keptLocations();
    // Designs have no single folder, so this row puts a phrase where the others have a path.
    kept.append({QStringLiteral("Your designs"), QStringLiteral("wherever you saved them")});
    section(QStringLiteral("This keeps:"), kept);

    QLabel* manual = label(programRemoval(), 11, false, this);
    manual->setWordWrap(true);
    manual->setTextInteractionFlags(Qt::TextSelectableByMouse);
    manual->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(manual);
    column->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    // An addition to plain Escape, which keyPressEvent() handles.
    m_cancel->setShortcut(QKeySequence(QStringLiteral("Ctrl+Escape")));
    m_uninstall = new QPushButton(QStringLiteral("Uninstall"), this);
    m_uninstall->setAccessibleName(QStringLiteral("Uninstall"));
    m_uninstall->setStyleSheet(QStringLiteral(
        "QPushButton { background: #d7261e; color: white; border-radius: 8px; padding: 8px 20px; }"
        "QPushButton:pressed { background: rgba(215, 38, 30, 204); }"
        "QPushButton:disabled { background: #e8a29e; }"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_uninstall);
    buttons->addStretch();
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_uninstall, &QPushButton::clicked, this, &UninstallWindow::uninstall);
}

// Escape with a modifier is passed on to the base class.
void UninstallWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape closes it as it closes a dialog, with nothing removed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The frame is stored before the base class handles the close, under the same name that present()
// restores it by.
void UninstallWindow::closeEvent(QCloseEvent* event)
{
    WindowFrame::keep(*this, m_env.settings, QStringLiteral("UninstallWindow"));
    QWidget::closeEvent(event);
}

// The frame is restored or centred only the first time; afterwards the window comes back where the
// user left it.
void UninstallWindow::present()
{
    if (!m_placed) {
        m_placed = true;
        WindowFrame::restoreOrCentre(*this, m_env.settings, QStringLiteral("UninstallWindow"));
    }
    show();
    raise();
    activateWindow();
}

// Callable from outside as well as by the button, hence the test for a running removal. An answer
// other than the uninstall button ends it with nothing changed, and an unset reviewQuit counts as
// consent.
void UninstallWindow::uninstall()
{
    if (m_service->isRunning())
        return;
    if (m_env.ask(this, AppAlerts::confirmUninstallation()) != AppAlerts::uninstallButton)
        return;
    // Removing first and asking about unsaved documents after would leave a
    // program without its data running on when the user cancels the quit.
    if (m_env.reviewQuit && !m_env.reviewQuit())
        return;
    // Not enabled again in this class: once the removal starts, the way out is finish().
    m_cancel->setEnabled(false);
    m_uninstall->setEnabled(false);
    m_service->run([this](const QStringList& leftOver) { finish(leftOver); });
}

// The alert has no parent, so it does not depend on this window still being on screen. The
// program's folder is opened before the quit, and the quit follows whatever the answer was.
void UninstallWindow::finish(const QStringList& leftOver)
{
    if (m_env.ask(nullptr, AppAlerts::uninstallComplete(leftOver)) == AppAlerts::openApplicationsFolderButton)
        m_env.open(QUrl::fromLocalFile(QCoreApplication::applicationDirPath()));
    if (m_env.quit)
        m_env.quit();
}

#include "moc_UninstallWindow.cpp"
