/*
 * Shows a phone number as a country-code box and a number box in one row. The constructor splits
 * the start value by removing a leading code, gives the code box its own validator, and only then
 * connects both boxes' textChanged to _onPhoneChanged. That slot reports fullNumber and
 * countryCode. _retranslate sets the placeholder again and re-runs validation on boxes that
 * already show an error, so their messages follow the new language.
 */
#include "widgets/phone_input.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

namespace {

constexpr int kPhoneFontSize = 16;
constexpr int kCodeWidth = 100;
const QString kDefaultCode = QStringLiteral("+385");

void setPixelSize(QLineEdit *edit)
{
    QFont font = edit->font();
    font.setPixelSize(kPhoneFontSize);
    edit->setFont(font);
}

} // namespace

PhoneInput::PhoneInput(const QString &initialPhone, const QString &countryCode, OnChanged onChanged,
                       bool isRequired, toolkit::TextBox::Validator validator, QWidget *parent)
    : QWidget(parent)
    , _countryCode(new toolkit::TextBox(this))
    , _phone(new toolkit::TextBox(this))
    , _onChanged(std::move(onChanged))
    , _isRequired(isRequired)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // Example: initialPhone "+15551234" with code "+1" leaves "5551234" in the number box; a
    // number without that prefix is shown whole.
    const QString code = countryCode.isEmpty() ? kDefaultCode : countryCode;
    QString number = initialPhone;
    if (!code.isEmpty() && number.startsWith(code))
        number = number.mid(code.size());

    _countryCode->setObjectName(QStringLiteral("countryCodeBox"));
    _countryCode->setFixedWidth(kCodeWidth);
    _countryCode->setPlaceholderText(kDefaultCode);
    _countryCode->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    setPixelSize(_countryCode->lineEdit());
    _countryCode->setText(code);
    // The validator captures `this`; the box is a child of this widget, so it cannot outlive it.
    // Values are trimmed first, so " +1" passes.
    _countryCode->setValidator([this](const QString &value) {
        const QString trimmed = value.trimmed();
        if (trimmed.isEmpty())
            return _isRequired ? Tr::tr("This field is required") : QString();
        // English in both languages.
        return trimmed.startsWith(QLatin1Char('+')) ? QString()
                                                    : QStringLiteral("Must start with +");
    });
    row->addWidget(_countryCode, 0, Qt::AlignTop);

    _phone->setObjectName(QStringLiteral("phoneBox"));
    _phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    setPixelSize(_phone->lineEdit());
    _phone->setText(number);
    // Without a validator the number box accepts any text.
    if (validator)
        _phone->setValidator(std::move(validator));
    row->addWidget(_phone, 1, Qt::AlignTop);

    // Connected after the start values are in: only changes are reported.
    connect(_countryCode, &toolkit::TextBox::textChanged, this, &PhoneInput::_onPhoneChanged);
    connect(_phone, &toolkit::TextBox::textChanged, this, &PhoneInput::_onPhoneChanged);
    _retranslate();
}

QString PhoneInput::countryCode() const
{
    return _countryCode->text().trimmed();
}

QString PhoneInput::fullNumber() const
{
    // Example: code " +1 " and number " 555 " give "+1555". An empty number gives an empty string
    // even when a code is set.
    const QString number = _phone->text().trimmed();
    return number.isEmpty() ? QString() : countryCode() + number;
}

bool PhoneInput::validate()
{
    // Both calls are made before combining the results, so each box shows its own error; `&&` on
    // the calls would skip the second box.
    const bool codeValid = _countryCode->validate();
    const bool numberValid = _phone->validate();
    return codeValid && numberValid;
}

void PhoneInput::_onPhoneChanged()
{
    if (_onChanged)
        _onChanged(fullNumber(), countryCode());
}

void PhoneInput::_retranslate()
{
    _phone->setPlaceholderText(Tr::tr("Enter phone number"));
    // Only boxes already showing an error are validated again, so changing the language never
    // reveals errors on untouched boxes.
    if (_countryCode->hasError())
        _countryCode->validate();
    if (_phone->hasError())
        _phone->validate();
}

void PhoneInput::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}
