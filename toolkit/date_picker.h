#pragma once

#include <QDate>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QMenu;

namespace toolkit {

class Button;

// A date field that may be empty: a button showing the date (or the placeholder when empty) that
// opens a calendar. Only the user's picks emit dateSelected(). The shown date, the calendar and
// its pop-up follow the picker's own locale (the one its window tree was given), also when it
// changes, never the system's.
class DatePicker : public QWidget
{
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);

    std::optional<QDate> date() const { return _date; }
    // An invalid date counts as empty.
    void setDate(std::optional<QDate> date);
    void setPlaceholderText(const QString &text);
    // The display format of QDate::toString; default the picker's locale's short format.
    void setDisplayFormat(const QString &format);
    void setDateRange(const QDate &min, const QDate &max);

    // Opens the calendar (as a click does).
    void openCalendar();
    QCalendarWidget *calendar() const { return _calendar; }

Q_SIGNALS:
    void dateSelected(const QDate &date);

protected:
    void changeEvent(QEvent *event) override;

private:
    // Qt stops a locale at a window, so the pop-up is handed the picker's.
    void followLocale();
    void refresh();

    Button *_button;
    QMenu *_popup;
    QCalendarWidget *_calendar;
    std::optional<QDate> _date;
    QString _placeholder;
    QString _format;
};

} // namespace toolkit
