/*
 * Keeps a banner in step with a SelectedDuration. _refresh runs at construction, on each
 * setSelectedDuration and on a language change. It either fills the icon and the text from the
 * selection's dates, or clears the text and hides the frame.
 */
#include "widgets/custom_date_range_display.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "toolkit/icon.h"
#include "toolkit/theme.h"
#include "utils/date_formatter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

CustomDateRangeDisplay::CustomDateRangeDisplay(SelectedDuration selectedDuration, QWidget *parent)
    : QFrame(parent)
    , _selectedDuration(std::move(selectedDuration))
    , _icon(new QLabel(this))
    , _text(new QLabel(this))
{
    setObjectName(QStringLiteral("customDateRangeDisplay"));
    setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(_icon);
    row->addWidget(_text, 1);
    _refresh();
}

void CustomDateRangeDisplay::setSelectedDuration(const SelectedDuration &selection)
{
    _selectedDuration = selection;
    _refresh();
}

QString CustomDateRangeDisplay::text() const
{
    return _text->text();
}

void CustomDateRangeDisplay::_refresh()
{
    const SelectedDuration &s = _selectedDuration;
    // The custom period alone is not enough: a custom selection with either date missing is hidden
    // like any other period.
    const bool shown = s.period() == DurationPeriod::custom && s.startDate() && s.endDate();
    if (!shown) {
        // Clearing the text is what keeps text() empty while the banner is hidden.
        _text->clear();
        setVisible(false);
        return;
    }
    // The icon is repainted on each refresh, with the theme's current text colour and the widget's
    // current device pixel ratio.
    _icon->setPixmap(toolkit::Icon::pixmap(
        toolkit::IconKind::Calendar, 16, toolkit::Theme::instance().color(toolkit::ColorRole::Text),
        devicePixelRatioF()));
    // Both dates go to DateFormatter as milliseconds since the epoch, with this widget passed so
    // the screen's language is used.
    _text->setText(Tr::tr("Custom Range") + QStringLiteral(": ") +
                   DateFormatter::formatDateTime(s.startDate()->toMSecsSinceEpoch(), this) +
                   QStringLiteral(" - ") +
                   DateFormatter::formatDateTime(s.endDate()->toMSecsSinceEpoch(), this));
    setVisible(true);
}

void CustomDateRangeDisplay::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _refresh();
    QFrame::changeEvent(event);
}
