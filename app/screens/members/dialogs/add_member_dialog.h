#pragma once

#include "toolkit/content_dialog.h"
#include "widgets/phone_input.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class PassApiAccount;
class PassOptionsCard;
class QLabel;
class QVBoxLayout;
class TextController;

namespace toolkit {
class Button;
class ProgressRing;
class TextBox;
} // namespace toolkit

// The modal dialog that enrols one member with the enrolment form of the desk's default
// template: name, phone, e-mail (when the form has one) and the form's further fields, and
// optionally a first pass (digital, physical with a captured tag, or "No Pass") under a plan of
// the expiration selector. "Add Member" writes the `members` document, then asks the pass web
// API for the pass.
//
// When the pass fails after the member was written, the dialog keeps that member: its fields
// are locked, and pressing "Add Member" again retries only the pass (no second member).
//
// On success a success bar, the dialog closes without a result and then calls onMemberAdded;
// "Cancel" closes it without the call. While saving it cannot be closed.
//
// Ownership as for every ContentDialog: new without a parent, then open(context), or
// AddMemberDialog::present(). UI thread. "Now" is DateFormatter::now().
class AddMemberDialog : public toolkit::ContentDialog
{
    Q_OBJECT
public:
    // account null: the signed-in account's user data (AppProviders); a given one must outlive
    // the dialog.
    explicit AddMemberDialog(std::function<void()> onMemberAdded, PassApiAccount *account = nullptr,
                             QWidget *parent = nullptr);
    ~AddMemberDialog() override;

    // Opens a new dialog over context's window; the members page's "Add Member".
    static AddMemberDialog *present(QWidget *context, std::function<void()> onMemberAdded);

    // The e-mail shape: exactly one "@" with something before it, and after it a "." that is
    // neither the first nor the last character (trimmed text).
    static bool _isValidEmail(const QString &email);

    bool _isFormValid() const;

    // For tests and the caller.
    bool isSaving() const { return _isSaving; }
    bool isLoadingFields() const { return _isLoadingFields; }
    const std::optional<QVariantMap> &selectedTemplate() const { return _selectedTemplate; }
    const QVariantList &formFields() const { return _formFields; }
    const QVariantList &customFields() const { return _customFields; }
    // The member written by an attempt whose pass failed ("id" included), or none.
    const std::optional<QVariantMap> &addedMember() const { return _addedMember; }
    toolkit::TextBox *nameBox() const { return _nameBox; }
    toolkit::TextBox *emailBox() const { return _emailBox; }
    PhoneInput *phoneInput() const { return _phoneInput; }
    TextController *customFieldController(const QString &id) const
    {
        return _customFieldControllers.value(id);
    }
    PassOptionsCard *passCard() const { return _passCard; }
    toolkit::Button *saveButton() const { return _add; }
    toolkit::Button *cancelButton() const { return _cancel; }
    // The text in the middle while there is no template ("" when a template is selected).
    QString noTemplateText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _loadDefaultTemplate();
    QCoro::Task<> _loadFormFieldsForTemplate(QString templateId);
    void _clearFormFields();
    void _buildForm();
    QCoro::Task<> _saveMember();
    QVariantMap _memberDocument() const;
    // The value of one form field for the pass, by its type in lower case.
    QString _passValueOf(const QVariantMap &field) const;
    void _lockMemberFields();
    void _updateButtons();
    void _refresh();
    void _retranslate();

    std::function<void()> _onMemberAdded;
    PassApiAccount *_account;

    bool _isSaving = false;
    bool _isLoadingFields = false;
    std::optional<QVariantMap> _selectedTemplate;
    QVariantList _formFields;
    QVariantList _customFields;
    QHash<QString, TextController *> _customFieldControllers;
    bool _isNameRequired = false;
    bool _isEmailRequired = false;
    bool _isPhoneRequired = false;
    std::optional<QString> _nameFieldId;
    std::optional<QString> _emailFieldId;
    std::optional<QString> _phoneFieldId;
    QString _phoneNumber;
    QString _countryCode = QStringLiteral("+385");
    std::optional<QVariantMap> _addedMember;

    QLabel *_titleText;
    QLabel *_templateName;
    QLabel *_noTemplate;
    toolkit::ProgressRing *_loading;
    QWidget *_form;
    QLabel *_nameLabel;
    toolkit::TextBox *_nameBox;
    QLabel *_phoneLabel;
    QVBoxLayout *_phoneSlot;
    QPointer<PhoneInput> _phoneInput;
    QLabel *_emailLabel;
    toolkit::TextBox *_emailBox;
    QLabel *_additionalHeading;
    QWidget *_additionalFields;
    QVBoxLayout *_additionalLayout;
    PassOptionsCard *_passCard;
    toolkit::Button *_cancel;
    toolkit::Button *_add;
};
