#pragma once

#include "widgets/selected_duration.h"

#include <QFrame>

class QLabel;

// The custom-range banner beside a period picker: with a custom selection whose dates are both
// set, a bordered line with a calendar icon, "Custom Range: <start> - <end>" (date and time in
// the screen's language); otherwise hidden, taking no space.
class CustomDateRangeDisplay : public QFrame
{
    Q_OBJECT
public:
    explicit CustomDateRangeDisplay(SelectedDuration selectedDuration, QWidget *parent = nullptr);

    void setSelectedDuration(const SelectedDuration &selection);
    // The banner's text; empty while it shows nothing.
    QString text() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void _refresh();

    SelectedDuration _selectedDuration;
    QLabel *_icon;
    QLabel *_text;
};
