/*
 * Builds the custom-range dialog: two date pickers seeded from the given start and end, a warning
 * row, and Cancel and Apply buttons. Each picked date is turned by SelectedDuration::dayStart or
 * dayEnd into _start or _end, and _update then decides whether the warning shows and whether Apply
 * is enabled. Apply closes the dialog with a map of the two date-times. ask() awaits that result
 * through exec(), and rangeOf() turns it back into a DateRange; any other result becomes none. The
 * texts are set in _retranslate, once at construction and again on each language change.
 */
#include "widgets/custom_date_range_dialog.h"

#include "l10n/app_localizations.h"
#include "toolkit/button.h"
#include "toolkit/date_picker.h"
#include "toolkit/icon.h"
#include "widgets/app_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using AppStyle::kOrange;

// An unset or invalid date-time leaves its picker empty. Otherwise the picker shows only the
// calendar date, while _start and _end keep the full given value until a new date is picked.
std::optional<QDate> dateOf(const std::optional<QDateTime> &value)
{
    if (!value || !value->isValid())
        return std::nullopt;
    return value->date();
}

} // namespace

CustomDateRangeDialog::CustomDateRangeDialog(std::optional<QDateTime> start,
                                             std::optional<QDateTime> end, QWidget *parent)
    : toolkit::ContentDialog(parent)
    , _start(std::move(start))
    , _end(std::move(end))
    , _line(new QLabel)
    , _startCaption(new QLabel)
    , _endCaption(new QLabel)
    , _startPicker(new toolkit::DatePicker)
    , _endPicker(new toolkit::DatePicker)
    , _warningRow(new QWidget)
    , _warningIcon(new QLabel)
    , _warningText(new QLabel)
{
    setObjectName(QStringLiteral("customDateRangeDialog"));
    setMaximumDialogWidth(400);
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _line->setWordWrap(true);
    column->addWidget(_line);
    column->addSpacing(8);
    column->addWidget(_startCaption);
    // As tall empty as with a date: the dialog is laid out once, when it opens.
    for (toolkit::DatePicker *picker : {_startPicker, _endPicker})
        picker->setMinimumHeight(32);
    _startPicker->setObjectName(QStringLiteral("startDatePicker"));
    _startPicker->setDate(dateOf(_start));
    column->addWidget(_startPicker);
    column->addSpacing(8);
    column->addWidget(_endCaption);
    _endPicker->setObjectName(QStringLiteral("endDatePicker"));
    _endPicker->setDate(dateOf(_end));
    column->addWidget(_endPicker);

    auto *warning = new QHBoxLayout(_warningRow);
    warning->setContentsMargins(0, 8, 0, 0);
    warning->setSpacing(8);
    _warningIcon->setPixmap(
        toolkit::Icon::pixmap(toolkit::IconKind::Warning, 16, kOrange, devicePixelRatioF()));
    warning->addWidget(_warningIcon);
    QPalette palette = _warningText->palette();
    palette.setColor(QPalette::WindowText, kOrange);
    _warningText->setPalette(palette);
    _warningText->setWordWrap(true);
    warning->addWidget(_warningText, 1);
    _warningRow->setObjectName(QStringLiteral("rangeWarning"));
    // Its room is kept while hidden: the dialog is laid out once, when it opens.
    QSizePolicy policy = _warningRow->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    _warningRow->setSizePolicy(policy);
    column->addWidget(_warningRow);
    // The labels and pickers created without a parent in the initializer list became body's
    // children when they were added to its layouts.
    setContent(body);

    _cancel = addButton(QString(), QVariant());
    _apply = addActionButton(QString(), toolkit::ButtonStyle::Accent);
    _apply->setObjectName(QStringLiteral("applyButton"));
    connect(_apply, &QAbstractButton::clicked, this, [this] {
        // This repeats _update's rule, so a click that reaches the button while a date is missing
        // or the range is reversed closes nothing.
        if (_apply->isEnabled() && _start && _end)
            done(QVariantMap{{QStringLiteral("start"), *_start}, {QStringLiteral("end"), *_end}});
    });
    connect(_startPicker, &toolkit::DatePicker::dateSelected, this, [this](const QDate &date) {
        // Each pick replaces the whole date-time with dayStart of the chosen date, dropping any
        // time of day the constructor was given.
        _start = SelectedDuration::dayStart(date);
        _update();
    });
    connect(_endPicker, &toolkit::DatePicker::dateSelected, this, [this](const QDate &date) {
        _end = SelectedDuration::dayEnd(date);
        _update();
    });
    _retranslate();
    // _update needs _apply, which the buttons above created. Running it here makes the initial
    // state match the given dates: for example, a start of 20 January with an end of 10 January
    // opens with the warning shown and Apply disabled.
    _update();
}

QCoro::Task<std::optional<DateRange>> CustomDateRangeDialog::ask(QWidget *context,
                                                                 std::optional<QDateTime> start,
                                                                 std::optional<QDateTime> end)
{
    auto *dialog = new CustomDateRangeDialog(std::move(start), std::move(end));
    // The coroutine suspends until the dialog closes. Cancel was added with an empty QVariant as
    // its result, and rangeOf turns that into none.
    const QVariant result = co_await dialog->exec(context);
    co_return rangeOf(result);
}

std::optional<DateRange> CustomDateRangeDialog::rangeOf(const QVariant &result)
{
    // Only the map that Apply passes to done counts; an empty QVariant or a value of any other
    // type gives none.
    if (result.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = result.toMap();
    return DateRange{map.value(QStringLiteral("start")).toDateTime(),
                     map.value(QStringLiteral("end")).toDateTime()};
}

void CustomDateRangeDialog::_update()
{
    // For example, start 20 January and end 10 January gives both = true and reversed = true, so
    // the warning shows and Apply is disabled. With only one date set, neither the warning nor
    // Apply is on.
    const bool both = _start && _end;
    const bool reversed = both && *_start > *_end;
    _warningRow->setVisible(reversed);
    _apply->setEnabled(both && !reversed);
}

void CustomDateRangeDialog::_retranslate()
{
    const auto text = [this](const char *english) {
        // textAt looks up the English source text under the localisation above this widget;
        // QT_TRANSLATE_NOOP only marks each string for extraction under the Kivora context.
        return AppLocalizations::textAt(this, english);
    };
    setTitle(text(QT_TRANSLATE_NOOP("Kivora", "Select Custom Date Range")));
    _line->setText(
        text(QT_TRANSLATE_NOOP("Kivora", "Select the start and end dates for your custom range")));
    _startCaption->setText(text(QT_TRANSLATE_NOOP("Kivora", "Start Date")));
    _endCaption->setText(text(QT_TRANSLATE_NOOP("Kivora", "End Date")));
    _warningText->setText(text(QT_TRANSLATE_NOOP("Kivora", "Start date must be before end date")));
    _cancel->setText(text(QT_TRANSLATE_NOOP("Kivora", "Cancel")));
    _apply->setText(text(QT_TRANSLATE_NOOP("Kivora", "Apply")));
}

void CustomDateRangeDialog::changeEvent(QEvent *event)
{
    // The texts are reapplied before the base class handles the event.
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    toolkit::ContentDialog::changeEvent(event);
}
