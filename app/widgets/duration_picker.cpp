/*
 * Drives the period combo and the custom-range dialog. _show is the one place that updates the
 * shown selection, the combo's value and the edit button's visibility. _onPeriodChanged handles
 * picks from the combo and from choosePeriod: a fixed period emits durationChanged at once, while
 * a custom pick is shown first and the range dialog is then launched as a coroutine from a
 * deferred task, emitting only after Apply. _given records the screen's last selection, so passing
 * it again does not overwrite what the picker shows.
 */
#include "widgets/duration_picker.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/coro.h"
#include "widgets/custom_date_range_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

DurationPicker::DurationPicker(DurationPickerConfig config, SelectedDuration selectedDuration,
                               bool withRefresh, QWidget *parent)
    : QWidget(parent)
    , _config(std::move(config))
    , _given(selectedDuration)
    , _selectedDuration(std::move(selectedDuration))
    , _caption(new QLabel(this))
    , _combo(new toolkit::ComboBox(this))
    , _edit(toolkit::Button::iconOnly(toolkit::IconKind::Edit, QString(), this))
{
    setObjectName(QStringLiteral("durationPicker"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *block = new QVBoxLayout();
    block->setSpacing(4);
    block->addWidget(_caption);
    auto *comboRow = new QHBoxLayout();
    comboRow->setSpacing(4);
    _combo->setObjectName(QStringLiteral("periodComboBox"));
    _combo->setMinimumWidth(200);
    comboRow->addWidget(_combo);
    _edit->setObjectName(QStringLiteral("editCustomRangeButton"));
    comboRow->addWidget(_edit);
    block->addLayout(comboRow);
    row->addLayout(block);
    if (withRefresh) {
        _refresh = toolkit::Button::iconOnly(toolkit::IconKind::Refresh, QString(), this);
        _refresh->setObjectName(QStringLiteral("refreshButton"));
        row->addWidget(_refresh, 0, Qt::AlignBottom);
        connect(_refresh, &QAbstractButton::clicked, this, &DurationPicker::refreshRequested);
    }
    connect(_combo, &toolkit::ComboBox::valueSelected, this, &DurationPicker::_onPeriodChanged);
    connect(_edit, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _showCustomDatePickerDialog()); });
    _retranslate();
    _show(_selectedDuration);
}

void DurationPicker::setSelectedDuration(const SelectedDuration &selection)
{
    // The comparison is with _given, not with the shown selection. A screen that keeps its old
    // selection after a cancelled dialog therefore does not move the combo away from custom.
    if (selection.isSameAs(_given))
        return;
    _given = selection;
    _show(selection);
}

void DurationPicker::choosePeriod(DurationPeriod period)
{
    // The enum's integer value doubles as the combo item's value, matching the items that
    // _retranslate sets.
    _onPeriodChanged(static_cast<int>(period));
}

void DurationPicker::_show(const SelectedDuration &selection)
{
    _selectedDuration = selection;
    _combo->setValue(static_cast<int>(selection.period()));
    _edit->setVisible(selection.period() == DurationPeriod::custom);
}

void DurationPicker::_onPeriodChanged(const QVariant &value)
{
    // An invalid value is ignored, so nothing is shown and nothing is emitted.
    if (!value.isValid())
        return;
    const auto period = static_cast<DurationPeriod>(value.toInt());
    if (period == DurationPeriod::custom) {
        // Switching to custom from another period starts with no dates, so the dialog opens empty.
        // Picking custom again keeps the current range as the dialog's seed.
        const bool wasCustom = _selectedDuration.period() == DurationPeriod::custom;
        _show(SelectedDuration(period, wasCustom ? _selectedDuration.startDate() : std::nullopt,
                               wasCustom ? _selectedDuration.endDate() : std::nullopt));
        // The dialog is launched from a microtask rather than inside the combo's signal handler.
        // Nothing is emitted here; only an applied range is reported.
        toolkit::microtask(this, [this] { toolkit::launch(this, _showCustomDatePickerDialog()); });
        return;
    }
    const SelectedDuration selection(period);
    _show(selection);
    Q_EMIT durationChanged(selection);
}

QCoro::Task<> DurationPicker::_showCustomDatePickerDialog()
{
    // The picker can be destroyed while the dialog is open, so the guard is checked after the
    // await, before any member is touched.
    QPointer<DurationPicker> self(this);
    auto asking = CustomDateRangeDialog::ask(this, _selectedDuration.startDate(),
                                             _selectedDuration.endDate());
    const std::optional<DateRange> range = co_await asking;
    if (!self || !range)
        co_return;
    // copyWith keeps the current custom period and takes the two applied dates.
    const SelectedDuration selection = _selectedDuration.copyWith(range->start, range->end);
    _show(selection);
    Q_EMIT durationChanged(selection);
}

void DurationPicker::_retranslate()
{
    _caption->setText(Tr::tr("Time Period"));
    _combo->setPlaceholderText(Tr::tr("Select Period"));
    QList<toolkit::ComboItem> items;
    for (DurationPeriod period : _config.periods)
        items.append({static_cast<int>(period), durationPeriodLabel(period, this)});
    _combo->setItems(items);
    // setItems replaces every item, so the current period has to be selected again afterwards.
    _combo->setValue(static_cast<int>(_selectedDuration.period()));
}

void DurationPicker::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}
