#pragma once

#include <QDate>
#include <QDialog>
#include <QLocale>

#include <functional>
#include <optional>

class QCalendarWidget;
class QComboBox;
class QPushButton;
class QSpinBox;
class QToolButton;
class SettingsStore;

// The "Calendar Setup" sheet: the first month of a calendar design, chosen in
// a month calendar beside a month list and a year field that follow it and
// that it follows. A window-modal dialog on the editor window; its completion
// gets the date on OK and none on Cancel (Escape, or the window closed), and
// runs before the sheet goes.
class CalendarSetupWindowController : public QDialog {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<QDate> date)>;

    static constexpr QLatin1String frameName{"CalendarSetupWindow"};
    static constexpr QLatin1String helpAnchor{"2142"};
    static constexpr int sheetWidth = 350;

    // The month names are `locale`'s stand-alone ones. `settings` keeps the
    // frame; `openHelp` opens the help book at an anchor; both must outlive
    // the sheet.
    CalendarSetupWindowController(QDate selectedDate, Completion completion, SettingsStore& settings,
                                  std::function<void(const QString& anchor)> openHelp,
                                  const QLocale& locale = QLocale::system(), QWidget* parent = nullptr);

    // Shows the sheet on `parent`'s window, window-modal.
    void beginSheet();

    QDate selectedDate() const { return m_selectedDate; }
    // The calendar's selection, as a click on a day makes it.
    void setSelectedDate(QDate date);
    int displayedMonthIndex() const;
    int displayedYear() const;

    QCalendarWidget* calendar() const { return m_calendar; }
    QComboBox* monthBox() const { return m_month; }
    QSpinBox* yearBox() const { return m_year; }
    QToolButton* helpButton() const { return m_help; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    void confirm();
    void cancel();

    // Escape and closing the window are Cancel.
    void reject() override;

private:
    void dateChanged();
    // Names the grid of days after the month the calendar shows.
    void nameDayGrid();
    void updateComponents(QDate date);
    void updateDateFromComponents();
    // Hands the answer to the completion, once.
    void deliver(std::optional<QDate> date);

    QDate m_selectedDate;
    Completion m_completion;
    SettingsStore& m_settings;
    std::function<void(const QString&)> m_openHelp;
    bool m_isUpdatingFromPicker = false;
    bool m_isUpdatingFromComponents = false;

    QCalendarWidget* m_calendar = nullptr;
    QComboBox* m_month = nullptr;
    QSpinBox* m_year = nullptr;
    QToolButton* m_help = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
