/*
 * Builds a sheet where a date is picked in a grid of days or through a month box and a year field,
 * and keeps all of them in step with one stored date. A pick in the grid goes through
 * setSelectedDate and dateChanged to the boxes; a change in a box goes through
 * updateDateFromComponents to the same setter and on to the grid. Two flags, each raised while one
 * side writes to the other, stop the echo. OK and Cancel both end in deliver, which saves the
 * frame and hands over the answer before the dialog closes.
 */
#include "editor/CalendarSetupWindowController.h"

#include "editor/HelpButtonIcon.h"
#include "platform/SettingsStore.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

CalendarSetupWindowController::CalendarSetupWindowController(QDate selectedDate, Completion completion,
                                                             SettingsStore& settings,
                                                             std::function<void(const QString&)> openHelp,
                                                             const QLocale& locale, QWidget* parent)
    : QDialog(parent), m_selectedDate(selectedDate), m_completion(std::move(completion)), m_settings(settings),
      m_openHelp(std::move(openHelp))
{
    setWindowTitle(QStringLiteral("Calendar Setup"));
    setAccessibleName(QStringLiteral("Calendar Setup"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    auto* headline = new QLabel(QStringLiteral("Select Calendar Start Date"), this);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    headline->setAlignment(Qt::AlignHCenter);
    layout->addWidget(headline);

    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    layout->addLayout(row);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setAccessibleName(QStringLiteral("Start Date"));
    m_calendar->setLocale(locale);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setFocusPolicy(Qt::NoFocus);
    // The year field has no bounds; the calendar shows whatever it reaches.
    m_calendar->setDateRange(QDate(-9999, 1, 1), QDate(9999, 12, 31));
    m_calendar->setSelectedDate(m_selectedDate);
    // The calendar's own month arrows and the year field its year button
    // opens have no names of their own: a screen reader would hear "button".
    const std::pair<const char*, QString> calendarControls[] = {
        {"qt_calendar_prevmonth", QStringLiteral("Previous Month")},
        {"qt_calendar_nextmonth", QStringLiteral("Next Month")},
        {"qt_calendar_yearedit", QStringLiteral("Calendar Year")},
    };
    // These are object names Qt gives the calendar's inner widgets. One that is not found is
    // passed over and keeps no name.
    for (const auto& [objectName, name] : calendarControls) {
        if (auto* control = m_calendar->findChild<QWidget*>(QLatin1String(objectName))) {
            control->setAccessibleName(name);
            control->setToolTip(name);
        }
    }
    row->addWidget(m_calendar, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 8, 0, 0);
    row->addLayout(column);
    m_month = new QComboBox(this);
    m_month->setAccessibleName(QStringLiteral("Month"));
    // Box indexes count from 0 while QDate counts months from 1, so every crossing between them
    // adds or takes away one.
    for (int month = 1; month <= 12; ++month)
        m_month->addItem(locale.standaloneMonthName(month, QLocale::LongFormat), month - 1);
    column->addWidget(m_month);
    column->addSpacing(20);
    m_year = new QSpinBox(this);
    m_year->setAccessibleName(QStringLiteral("Year"));
    // A spin box runs from 0 to 99 unless told otherwise, which would turn 2024 into 99.
    m_year->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    m_year->setGroupSeparatorShown(false);
    m_year->setMaximumWidth(120);
    column->addWidget(m_year);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    m_help = new QToolButton(this);
    m_help->setIcon(helpButtonIcon(palette()));
    m_help->setAutoRaise(true);
    m_help->setToolTip(QStringLiteral("Get help with calendar setup"));
    m_help->setAccessibleName(QStringLiteral("Get help with calendar setup"));
    connect(m_help, &QToolButton::clicked, this, [this] {
        if (m_openHelp)
            m_openHelp(helpAnchor);
    });
    buttons->addWidget(m_help);
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    for (QPushButton* button : {m_ok, m_cancel}) {
        button->setAccessibleName(button->text());
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    // The month and year start from the date, as the calendar shows it.
    updateComponents(m_selectedDate.isValid() ? m_selectedDate : QDate::currentDate());

    // The handlers are connected after the first values are set, so filling the boxes does not
    // count as a choice and leaves m_selectedDate as it was passed in.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] { setSelectedDate(m_calendar->selectedDate()); });
    // The calendar's own month arrows and year field choose the month as the
    // Month and Year boxes do: the day kept where the month has it. One month
    // is shown, told and made.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        // Renamed ahead of the early returns below, since the shown month has changed whichever
        // way this ends.
        nameDayGrid();
        // A date chosen in the calendar brought its month: the selection
        // follows by itself. Only the arrows leave it on another month.
        const QDate chosen = m_calendar->selectedDate();
        if (chosen.isValid() && chosen.year() == year && chosen.month() == month)
            return;
        if (m_selectedDate.isValid() && m_selectedDate.year() == year && m_selectedDate.month() == month)
            return;
        const QDate first(year, month, 1);
        if (!first.isValid())
            return;
        // From 31 January 2024 the next-month arrow gives min(31, 29), so 29 February. A further
        // step gives 29 March: the day is taken from the stored date, and the earlier 31 is not
        // remembered.
        const int day = m_selectedDate.isValid() ? m_selectedDate.day() : 1;
        setSelectedDate(QDate(year, month, std::min(day, first.daysInMonth())));
    });
    nameDayGrid();
    connect(m_month, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_isUpdatingFromPicker)
            updateDateFromComponents();
    });
    connect(m_year, &QSpinBox::valueChanged, this, [this] {
        if (!m_isUpdatingFromPicker)
            updateDateFromComponents();
    });
    connect(m_ok, &QPushButton::clicked, this, &CalendarSetupWindowController::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &CalendarSetupWindowController::cancel);

    adjustSize();
    resize(std::max(sheetWidth, sizeHint().width()), sizeHint().height());
    // A saved frame replaces the size just set; without one the sheet keeps it.
    const QByteArray frame = m_settings.dataValue(frameName);
    if (!frame.isEmpty())
        restoreGeometry(frame);
}

void CalendarSetupWindowController::beginSheet()
{
    // open() returns at once, so the answer comes through the completion and not as a return
    // value.
    setWindowModality(Qt::WindowModal);
    open();
}

int CalendarSetupWindowController::displayedMonthIndex() const
{
    return m_month->currentIndex();
}

// May be a year the selected date does not have: after 0 is entered the field shows 0 while the
// date stays where it was.
int CalendarSetupWindowController::displayedYear() const
{
    return m_year->value();
}

// The only place that changes the date after construction. Invalid and unchanged dates stop here,
// so a valid date is never replaced by an invalid one.
void CalendarSetupWindowController::setSelectedDate(QDate date)
{
    if (!date.isValid() || date == m_selectedDate)
        return;
    m_selectedDate = date;
    dateChanged();
}

void CalendarSetupWindowController::dateChanged()
{
    if (m_calendar->selectedDate() != m_selectedDate) {
        {
            // Blocks selectionChanged and currentPageChanged, which would call back into the
            // setter. The page handler also names the grid, so that is done by hand below.
            const QSignalBlocker quiet(m_calendar);
            m_calendar->setSelectedDate(m_selectedDate);
        }
        nameDayGrid();
    }
    if (m_isUpdatingFromComponents)
        return;
    // The boxes are written one after the other, and between the two they hold a mixed date. Going
    // from March 2024 to 10 May 2025, the year's signal would read March 2025 and move the date to
    // 10 March without this flag.
    m_isUpdatingFromPicker = true;
    updateComponents(m_selectedDate);
    m_isUpdatingFromPicker = false;
}

void CalendarSetupWindowController::nameDayGrid()
{
    // The grid of days is named after the month it shows.
    if (auto* grid = m_calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"))) {
        // Taken from the page shown, not from the selection, as the two can differ while the page
        // is turning.
        const QDate shown(m_calendar->yearShown(), m_calendar->monthShown(), 1);
        grid->setAccessibleName(QStringLiteral("Days of ") + m_calendar->locale().toString(shown, QStringLiteral("MMMM yyyy")));
    }
}

// Sets off the boxes' change signals, so call it before they are connected or with
// m_isUpdatingFromPicker raised.
void CalendarSetupWindowController::updateComponents(QDate date)
{
    if (!date.isValid())
        return;
    m_year->setValue(date.year());
    m_month->setCurrentIndex(date.month() - 1);
}

void CalendarSetupWindowController::updateDateFromComponents()
{
    // Keeps dateChanged from writing back to the boxes being edited. No return may come between
    // here and the line that lowers it, or the boxes would stop following the grid.
    m_isUpdatingFromComponents = true;
    const int year = m_year->value();
    const int month = m_month->currentIndex() + 1;
    const int day = m_selectedDate.isValid() ? m_selectedDate.day() : 1;
    // The day kept where the month has it, else the month's last day.
    const QDate first(year, month, 1);
    // With 31 March stored and April chosen, days is 30 and the date becomes 30 April. For an
    // invalid month, days equals day, so the date below is invalid too.
    const int days = first.isValid() ? first.daysInMonth() : day;
    QDate date(year, month, std::min(day, days));
    if (!date.isValid())
        date = first;
    // A month and year no calendar date has (the year 0) leave the date.
    if (date.isValid())
        setSelectedDate(date);
    m_isUpdatingFromComponents = false;
}

void CalendarSetupWindowController::confirm()
{
    // accept() does not pass through reject(), so the completion is not also told of a cancel.
    deliver(m_selectedDate);
    accept();
}

void CalendarSetupWindowController::cancel()
{
    reject();
}

void CalendarSetupWindowController::reject()
{
    // QDialog calls this for Escape and for closing the window, and cancel() comes here too, so
    // each of them gives the completion an empty answer.
    deliver(std::nullopt);
    QDialog::reject();
}

void CalendarSetupWindowController::deliver(std::optional<QDate> date)
{
    // The frame is kept on Cancel as well as on OK.
    m_settings.setData(frameName, saveGeometry());
    // The editor hears first; the sheet goes afterwards.
    Completion completion = std::move(m_completion);
    // A moved-from std::function may still hold something, so it is emptied explicitly. This comes
    // before the call, so a completion that closes the sheet itself is not run twice.
    m_completion = {};
    if (completion)
        completion(date);
}

#include "moc_CalendarSetupWindowController.cpp"
