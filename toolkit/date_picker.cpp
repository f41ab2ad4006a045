/*
 * Shows a date on a button and picks one from a calendar in a menu pop-up. The button opens the
 * menu below itself. A click on a calendar day hides the menu, stores the date and emits
 * dateSelected, while setDate changes the date without a signal. refresh() rewrites the button
 * text and colour from the optional date, the display format and the placeholder. It runs after
 * each setter and after a locale change.
 */
#include "toolkit/date_picker.h"

#include "toolkit/button.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QWidgetAction>

namespace toolkit {

DatePicker::DatePicker(QWidget *parent)
    : QWidget(parent)
    , _button(new Button(ButtonStyle::Standard, QString(), this))
    , _popup(new QMenu(this))
    , _calendar(new QCalendarWidget(_popup))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _button->setTrailingIconKind(IconKind::Calendar);
    _button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(_button);
    // The calendar is shown through the menu via a QWidgetAction, so it opens and closes with the
    // menu.
    auto *action = new QWidgetAction(_popup);
    action->setDefaultWidget(_calendar);
    _popup->addAction(action);
    _calendar->setGridVisible(false);
    connect(_button, &QPushButton::clicked, this, &DatePicker::openCalendar);
    // clicked comes from the user's clicks; setSelectedDate in setDate does not emit it.
    connect(_calendar, &QCalendarWidget::clicked, this, [this](const QDate &d) {
        _popup->hide();
        setDate(d);
        Q_EMIT dateSelected(d);
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followLocale();
    refresh();
}

void DatePicker::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange) {
        followLocale();
        refresh();
    }
    QWidget::changeEvent(event);
}

void DatePicker::followLocale()
{
    // The menu opens as a window of its own; it gets the picker's locale, which the calendar
    // inside it takes over.
    if (_popup->locale() != locale())
        _popup->setLocale(locale());
}

void DatePicker::setDate(std::optional<QDate> date)
{
    // An invalid date counts as none: setDate(QDate()) shows the placeholder, and the calendar
    // keeps its last selection.
    _date = date && date->isValid() ? date : std::nullopt;
    if (_date) {
        _calendar->setSelectedDate(*_date);
    }
    refresh();
}

void DatePicker::setPlaceholderText(const QString &text)
{
    _placeholder = text;
    refresh();
}

void DatePicker::setDisplayFormat(const QString &format)
{
    _format = format;
    refresh();
}

void DatePicker::setDateRange(const QDate &min, const QDate &max)
{
    // Bounds only what the calendar offers; a date given to setDate is stored as given.
    _calendar->setDateRange(min, max);
}

void DatePicker::openCalendar()
{
    // Opens at the button's bottom-left corner, mapped to global coordinates.
    _popup->popup(_button->mapToGlobal(QPoint(0, _button->height())));
}

void DatePicker::refresh()
{
    if (_date) {
        // An empty format uses the locale's short date form; otherwise the QDate format string
        // applies.
        _button->setText(_format.isEmpty() ? locale().toString(*_date, QLocale::ShortFormat)
                                           : _date->toString(_format));
        _button->setForegroundColor(QColor());
    } else {
        _button->setText(_placeholder);
        // The placeholder is drawn in the secondary text colour; a set date replaces it with an
        // invalid QColor.
        _button->setForegroundColor(Theme::instance().color(ColorRole::SecondaryText));
    }
}

} // namespace toolkit
