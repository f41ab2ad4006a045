#pragma once

#include "toolkit/content_dialog.h"
#include "widgets/selected_duration.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QWidget;

namespace toolkit {
class Button;
class DatePicker;
} // namespace toolkit

// The custom-range dialog of the period picker: a start and an end date, a warning while the
// start lies after the end, "Cancel" and "Apply" (enabled only with both dates set and the start
// not after the end). A chosen start date stands for its 00:00:00.000 and an end date for its
// 23:59:59.999, so a custom range covers whole days. Ownership as for every ContentDialog.
class CustomDateRangeDialog : public toolkit::ContentDialog
{
    Q_OBJECT
public:
    CustomDateRangeDialog(std::optional<QDateTime> start, std::optional<QDateTime> end,
                          QWidget *parent = nullptr);

    // Opens the dialog over context's window; the chosen range, or none for Cancel or dismissal.
    static QCoro::Task<std::optional<DateRange>> ask(QWidget *context,
                                                     std::optional<QDateTime> start,
                                                     std::optional<QDateTime> end);

    toolkit::DatePicker *startPicker() const { return _startPicker; }
    toolkit::DatePicker *endPicker() const { return _endPicker; }
    toolkit::Button *applyButton() const { return _apply; }
    toolkit::Button *cancelButton() const { return _cancel; }
    QWidget *warningRow() const { return _warningRow; }

    // The dialog's result map back to a range; none for no answer.
    static std::optional<DateRange> rangeOf(const QVariant &result);

protected:
    void changeEvent(QEvent *event) override;

private:
    void _update();
    void _retranslate();

    std::optional<QDateTime> _start;
    std::optional<QDateTime> _end;
    QLabel *_line;
    QLabel *_startCaption;
    QLabel *_endCaption;
    toolkit::DatePicker *_startPicker;
    toolkit::DatePicker *_endPicker;
    QWidget *_warningRow;
    QLabel *_warningIcon;
    QLabel *_warningText;
    toolkit::Button *_cancel;
    toolkit::Button *_apply;
};
