/*
 * Builds the settings window and ties its controls to the settings store in both directions. A
 * user's choice is written to the store at once; a change announced by the store comes back
 * through the observer to follow(), which sets the matching control with its signals blocked, so
 * nothing is written twice. The constructor makes what lasts as long as the window (the outer
 * layout, the close action, the observer), while setupContent() makes what a close throws away and
 * present() builds again. The store is used without a null check and must outlive the window.
 */
#include "app/SettingsWindow.h"

#include "platform/SettingsStore.h"
#include "platform/WindowFrame.h"
#include "text/FontFamilies.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>


namespace {

// The keys and values below are the strings the store holds. Changing a spelling, even that of
// "showWelcomScreen", would leave values already saved unfound.
const QString measurementsKey = QStringLiteral("measurements");
const QString defaultFontKey = QStringLiteral("defaultFont");
const QString welcomeKey = QStringLiteral("showWelcomScreen");
const QString printTipKey = QStringLiteral("showPrintTipDialog");
const QString inches = QStringLiteral("Inches");
const QString centimetres = QStringLiteral("Centimiters");
const QString helvetica = QStringLiteral("Helvetica");

// A stored value the box does not offer selects nothing.
void select(QComboBox* box, const QString& value)
{
    // Setting the index in code must look like no change to whoever listens to the box; the
    // blocker lifts when the function returns.
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(box->findData(value));
}

} // namespace

SettingsWindow::SettingsWindow(Environment environment, QWidget* parent)
    : QWidget(parent, Qt::Window), m_env(std::move(environment))
{
    // Filled in once here, so later code can call ask and families unchecked. clearCache gets no
    // fallback and is tested where it is used.
    if (!m_env.ask)
        m_env.ask = &AppAlerts::show;
    if (!m_env.families)
        m_env.families = [] { return QFontDatabase::families(); };
    setWindowTitle(QStringLiteral("Settings"));
    setAccessibleName(QStringLiteral("Settings"));
    setObjectName(QStringLiteral("SettingsWindow"));
    // With the customize hint only the buttons named here are requested: close and minimize, but
    // no maximize, which suits the fixed size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::CustomizeWindowHint);
    // The panes' minimum width wins over a narrower window: fixed at it.
    setFixedSize(width, height);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Escape and "Done" close the window; every control has already written
    // its setting, so there is nothing to apply or cancel.
    m_closeAction = new QAction(QStringLiteral("Close Settings"), this);
    m_closeAction->setShortcut(QKeySequence(Qt::Key_Escape));
    // The shortcut works wherever the focus is inside this window, and not in the application's
    // other windows.
    m_closeAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_closeAction);
    connect(m_closeAction, &QAction::triggered, this, &QWidget::close);

    QPointer<SettingsWindow> self(this);
    m_observer = m_env.settings->observe([self](const QString& key) {
        // The store may be written from any thread; the controls follow here.
        if (SettingsWindow* window = self.data()) {
            // On the window's own thread this runs at once; from another thread it is queued for
            // the window's event loop.
            QMetaObject::invokeMethod(window, [self, key] {
                if (self)
                    self->follow(key);
            });
        }
    });
    // Comes last because the content is added to the layout above and its "Done" button is
    // connected to the close action.
    setupContent();
}

SettingsWindow::~SettingsWindow()
{
    // Ends the announcements before the window goes; the store has to be alive still at this
    // point.
    m_env.settings->unobserve(m_observer);
}

// Runs once from the constructor and again from present() after each close, so everything made
// here must hang below the one widget kept in m_content.
void SettingsWindow::setupContent()
{
    auto* content = new QWidget(this);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* list = new QListWidget(content);
    list->setAccessibleName(QStringLiteral("Settings"));
    list->setMinimumWidth(100);
    list->setFixedWidth(160);
    auto* general = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                        QStringLiteral("General"), list);
    auto* advanced = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                         QStringLiteral("Advanced"), list);
    general->setData(Qt::AccessibleTextRole, QStringLiteral("General"));
    advanced->setData(Qt::AccessibleTextRole, QStringLiteral("Advanced"));
    row->addWidget(list);

    auto* panes = new QStackedWidget(content);
    // The pages go in the same order as the list's rows, since the row number is used directly as
    // the page index: row 1, "Advanced", shows page 1.
    panes->addWidget(makeGeneralPane());
    panes->addWidget(makeAdvancedPane());
    row->addWidget(panes, 1);
    connect(list, &QListWidget::currentRowChanged, panes, &QStackedWidget::setCurrentIndex);
    list->setCurrentRow(0);

    auto* outer = new QVBoxLayout;
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* holder = new QWidget(this);
    holder->setLayout(outer);
    outer->addWidget(content, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 12);
    bar->addStretch();
    auto* done = new QPushButton(QStringLiteral("Done"), holder);
    done->setAccessibleName(QStringLiteral("Done"));
    done->setToolTip(QStringLiteral("Close Settings (Esc)"));
    done->setDefault(true);
    // Goes through the action, so the button and Escape close the window by the same path.
    connect(done, &QPushButton::clicked, m_closeAction, &QAction::trigger);
    bar->addWidget(done);
    outer->addLayout(bar);
    layout()->addWidget(holder);
    // From here the holder counts as the content: it owns the list, the panes and the button bar,
    // so deleting it alone removes them all.
    content = holder;
    m_content = content;
    m_list = list;
}

// The pane is made without a parent; the stacked widget takes ownership when setupContent() adds
// it.
QWidget* SettingsWindow::makeGeneralPane()
{
    auto* pane = new QWidget;
    pane->setAccessibleName(QStringLiteral("General"));
    auto* form = new QFormLayout(pane);
    form->setContentsMargins(20, 20, 20, 20);
    form->setVerticalSpacing(15);

    m_units = new QComboBox(pane);
    m_units->setAccessibleName(QStringLiteral("Measurement Units"));
    // The stored value keeps its old spelling, which settings files and the
    // editor's rulers and status texts rely on; only the label is spelt right.
    m_units->addItem(inches, inches);
    m_units->addItem(QStringLiteral("Centimeters"), centimetres);
    form->addRow(QStringLiteral("Show Measurements in:"), m_units);
    // activated comes only from a user's pick, not from setCurrentIndex, so showing a stored value
    // never writes it back. The item's data is stored, not its label: "Centimeters" saves
    // "Centimiters".
    connect(m_units, &QComboBox::activated, this,
            [this](int index) { m_env.settings->setString(measurementsKey, m_units->itemData(index).toString()); });

    m_fonts = new QComboBox(pane);
    m_fonts->setAccessibleName(QStringLiteral("Default Font Selection"));
    for (const QString& family : FontFamilies::offered(m_env.families()))
        addFontRow(family);
    form->addRow(QStringLiteral("Default Font:"), m_fonts);
    connect(m_fonts, &QComboBox::activated, this,
            [this](int index) { m_env.settings->setString(defaultFontKey, m_fonts->itemData(index).toString()); });

    m_welcome = new QCheckBox(QStringLiteral("Display Welcome Screen on Startup"), pane);
    m_welcome->setAccessibleName(QStringLiteral("Display Welcome Screen on Startup"));
    form->addRow(m_welcome);
    // On the toggle, not the click: a screen reader's "Toggle" checks the box without clicking it.
    connect(m_welcome, &QCheckBox::toggled, this, [this](bool on) { m_env.settings->setBool(welcomeKey, on); });

    // The first values take the same path as later changes, once the controls exist.
    for (const QString& key : {measurementsKey, defaultFontKey, welcomeKey})
        follow(key);
    return pane;
}

QWidget* SettingsWindow::makeAdvancedPane()
{
    auto* pane = new QWidget;
    pane->setAccessibleName(QStringLiteral("Advanced"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    const auto button = [pane](const QString& title, const QString& tip, const char* colour) {
        auto* b = new QPushButton(title, pane);
        b->setAccessibleName(title);
        b->setToolTip(tip);
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                        "padding: 6px 18px; font-weight: bold; }")
                             .arg(QLatin1String(colour)));
        return b;
    };
    QPushButton* reset =
        button(QStringLiteral("Reset All Settings"),
               QStringLiteral("Reset all application settings to their default values"), "#d7261e");
    QPushButton* clear = button(QStringLiteral("Clear All Cached Data"),
                                QStringLiteral("Delete all cached data and restart the application"), "#e8830c");
    // The stretches above and below share the spare height, which keeps the two buttons in the
    // middle.
    column->addStretch();
    column->addWidget(reset, 0, Qt::AlignHCenter);
    column->addWidget(clear, 0, Qt::AlignHCenter);
    column->addStretch();
    connect(reset, &QPushButton::clicked, this, &SettingsWindow::askToResetSettings);
    connect(clear, &QPushButton::clicked, this, &SettingsWindow::askToClearCachedData);
    return pane;
}

// Keys without a control here are ignored. The control pointers become null once the content is
// deleted, so an announcement to a closed window does nothing; the next setupContent() reads the
// store afresh.
void SettingsWindow::follow(const QString& key)
{
    if (key == measurementsKey && m_units)
        select(m_units, m_env.settings->stringValue(measurementsKey, inches));
    else if (key == defaultFontKey && m_fonts)
        showDefaultFont();
    else if (key == welcomeKey && m_welcome) {
        // Shown, not chosen: nothing is written back.
        const QSignalBlocker quiet(m_welcome);
        m_welcome->setChecked(m_env.settings->boolValue(welcomeKey, true));
    }
}

// A negative row means the end of the list.
void SettingsWindow::addFontRow(const QString& family, int row)
{
    m_fonts->insertItem(row < 0 ? m_fonts->count() : row, family, family);
    // Each entry set in its own face; the face is loaded when the list is drawn.
    QFont face(family);
    face.setPointSize(13);
    // The insertion has already raised the count, hence the minus one: appending to 5 rows inserts
    // at 5, the count becomes 6, and the font is set on row 5.
    m_fonts->setItemData(row < 0 ? m_fonts->count() - 1 : row, face, Qt::FontRole);
}

void SettingsWindow::showDefaultFont()
{
    // The default in force is shown even when it is no installed family
    // (Helvetica, drawn with its stand-in): it gets a row of its own, in order.
    const QString current = m_env.settings->stringValue(defaultFontKey, helvetica);
    if (!current.isEmpty() && m_fonts->findData(current) < 0) {
        int row = 0;
        // Stops at the first row that does not sort before the name: with Arial, Courier and
        // Times, Helvetica passes two and goes in at row 2. Capitals sort before small letters
        // here.
        while (row < m_fonts->count()
               && QString::compare(m_fonts->itemData(row).toString(), current, Qt::CaseSensitive) < 0)
            ++row;
        // An insertion can shift the current index; that stays silent, and the select() below
        // settles the choice.
        const QSignalBlocker quiet(m_fonts);
        addFontRow(current, row);
    }
    select(m_fonts, current);
}

void SettingsWindow::present()
{
    if (!m_content)
        setupContent();
    // The saved place is applied on the first showing only; later ones leave the window where it
    // stands.
    if (!m_placed) {
        m_placed = true;
        WindowFrame::restoreOrCentre(*this, m_env.settings, QStringLiteral("SettingsWindow"));
    }
    show();
    raise();
    activateWindow();
}

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    // Saves the window's frame on every close, for a later run to restore.
    WindowFrame::keep(*this, m_env.settings, QStringLiteral("SettingsWindow"));
    // The panes and their state go; the next present starts on "General".
    if (QWidget* content = m_content.data()) {
        // Cleared before the deletion happens, so a present() straight after the close builds new
        // content instead of keeping the one about to go.
        m_content = nullptr;
        content->hide();
        // Deferred because the close may come from the "Done" button's own click, and that button
        // is inside the content being deleted.
        content->deleteLater();
    }
    QWidget::closeEvent(event);
}

// Touches no control: the open panes catch up through the store's announcements. The print tip has
// no control in this window but is reset too.
void SettingsWindow::resetAllSettings()
{
    m_env.settings->setString(measurementsKey, inches);
    m_env.settings->setString(defaultFontKey, helvetica);
    m_env.settings->setBool(welcomeKey, true);
    m_env.settings->setBool(printTipKey, true);
}

void SettingsWindow::askToResetSettings()
{
    // Any answer other than the reset button leaves the settings as they are.
    if (m_env.ask(this, AppAlerts::resetSettings()) == AppAlerts::resetButton)
        resetAllSettings();
}

void SettingsWindow::askToClearCachedData()
{
    // The question is asked first, and clearCache is looked at only after the user agrees.
    if (m_env.ask(this, AppAlerts::clearCachedData()) == AppAlerts::clearAndRestartButton && m_env.clearCache)
        m_env.clearCache();
}

#include "moc_SettingsWindow.cpp"
