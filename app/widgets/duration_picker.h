#pragma once

#include "widgets/duration_period.h"
#include "widgets/selected_duration.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;

namespace toolkit {
class Button;
class ComboBox;
} // namespace toolkit

// The reporting-period picker: the caption "Time Period" over a combo of the configured periods,
// an edit button while the custom period is shown (it reopens the range dialog), and, when asked
// for, a refresh button. Choosing a period other than custom reports it at once; choosing custom
// (again) opens the range dialog on a later turn and reports only an applied range. The screen
// passes its current selection back with setSelectedDuration(); the same selection again keeps
// what the picker shows (after a cancelled dialog, "Custom Period" stays shown while the screen
// keeps its previous selection).
class DurationPicker : public QWidget
{
    Q_OBJECT
public:
    DurationPicker(DurationPickerConfig config, SelectedDuration selectedDuration,
                   bool withRefresh, QWidget *parent = nullptr);

    // Shows `selection` unless it is the selection given last (isSameAs).
    void setSelectedDuration(const SelectedDuration &selection);
    // The selection the picker shows.
    const SelectedDuration &shownDuration() const { return _selectedDuration; }

    toolkit::ComboBox *comboBox() const { return _combo; }
    toolkit::Button *editButton() const { return _edit; }
    // Null without a refresh button.
    toolkit::Button *refreshButton() const { return _refresh; }

    // As a pick of `period` in the combo box.
    void choosePeriod(DurationPeriod period);

Q_SIGNALS:
    void durationChanged(const SelectedDuration &selection);
    void refreshRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void _onPeriodChanged(const QVariant &value);
    QCoro::Task<> _showCustomDatePickerDialog();
    void _show(const SelectedDuration &selection);
    void _retranslate();

    DurationPickerConfig _config;
    // The selection the screen gave last, and the one shown (they differ after a cancelled
    // custom choice).
    SelectedDuration _given;
    SelectedDuration _selectedDuration;
    QLabel *_caption;
    toolkit::ComboBox *_combo;
    toolkit::Button *_edit;
    toolkit::Button *_refresh = nullptr;
};
