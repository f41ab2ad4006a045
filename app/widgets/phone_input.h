#pragma once

#include "toolkit/text_box.h"

#include <QString>
#include <QWidget>

#include <functional>

// A phone number as two boxes: a 100-wide country-code box and a number box beside it that
// fills the rest. Every edit of either box reports the full number (the code followed by the
// number, both trimmed; empty while the number is empty) and the code. The boxes keep what the
// user typed: the start values are read once, here.
//
// Texts follow the run's language (LocalizationProvider). UI thread
// only; the callbacks run on it, synchronously within the edit.
class PhoneInput : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(const QString &fullNumber, const QString &countryCode)>;

    // countryCode empty: "+385". When initialPhone begins with the code shown, the number box
    // shows only the rest. isRequired: the code must not be blank. validator: the number
    // box's, or none.
    explicit PhoneInput(const QString &initialPhone, const QString &countryCode = QString(),
                        OnChanged onChanged = {}, bool isRequired = false,
                        toolkit::TextBox::Validator validator = {}, QWidget *parent = nullptr);

    // Validates both boxes and shows their errors; true when both are valid.
    bool validate();

    QString fullNumber() const;
    QString countryCode() const;

    toolkit::TextBox *countryCodeBox() const { return _countryCode; }
    toolkit::TextBox *phoneBox() const { return _phone; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _onPhoneChanged();
    void _retranslate();

    toolkit::TextBox *_countryCode;
    toolkit::TextBox *_phone;
    OnChanged _onChanged;
    bool _isRequired;
};
