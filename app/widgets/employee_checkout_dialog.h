#pragma once

#include "toolkit/content_dialog.h"

#include <QString>

class QLabel;

namespace toolkit {
class Button;
class CheckBox;
} // namespace toolkit

// The confirmation a check-out at the desk asks for, with the optional answer whether all shift
// tasks were completed. Answers a bool (the check-box) from "Check Out", nothing from "Cancel";
// a click outside does not close it.
//
// Ownership as for every ContentDialog: new without a parent, then open(context) or
// exec(context). UI thread.
class EmployeeCheckoutDialog : public toolkit::ContentDialog
{
    Q_OBJECT
public:
    // employeeName is held for the caller's sake; the dialog does not show it.
    explicit EmployeeCheckoutDialog(QString employeeName, QWidget *parent = nullptr);

    const QString &employeeName() const { return _employeeName; }
    bool tasksCompleted() const { return _tasksCompleted; }
    toolkit::CheckBox *tasksBox() const { return _tasksBox; }
    toolkit::Button *checkOutButton() const { return _checkOut; }
    toolkit::Button *cancelButton() const { return _cancel; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _retranslate();
    void _paintNoteIcon();

    QString _employeeName;
    bool _tasksCompleted = false;
    QLabel *_question;
    toolkit::CheckBox *_tasksBox;
    QLabel *_hint;
    QLabel *_noteIcon;
    QLabel *_note;
    toolkit::Button *_cancel;
    toolkit::Button *_checkOut;
};
