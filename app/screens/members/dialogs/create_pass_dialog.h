#pragma once

#include "toolkit/content_dialog.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class PassApiAccount;
class PassOptionsCard;
class QLabel;

namespace toolkit {
class Button;
class ProgressRing;
} // namespace toolkit

// The modal dialog that issues one more pass to a stored member: digital (with its message
// language) or physical (with a captured tag), under a plan of the expiration selector. The
// member's stored values are mapped onto the pass through the enrolment form of the desk's
// default template (else the account's first template); the dialog writes nothing to the
// document store itself.
//
// member: the `members` document's fields plus "id". On success a success bar, the dialog
// closes without a result and then calls onPassCreated; "Cancel" closes it without the call.
// While the pass is created it cannot be closed.
//
// Ownership as for every ContentDialog: new without a parent, then open(context), or
// CreatePassDialog::present(). UI thread. "Now" is DateFormatter::now().
class CreatePassDialog : public toolkit::ContentDialog
{
    Q_OBJECT
public:
    // account null: the signed-in account's user data (AppProviders); a given one must outlive
    // the dialog.
    CreatePassDialog(QVariantMap member, std::function<void()> onPassCreated,
                     PassApiAccount *account = nullptr, QWidget *parent = nullptr);

    // Opens a new dialog over context's window; the member details page's "create pass".
    static CreatePassDialog *present(QWidget *context, QVariantMap member,
                                     std::function<void()> onPassCreated);

    bool isCreating() const { return _isCreating; }
    bool isLoadingTemplate() const { return _isLoadingTemplate; }
    const std::optional<QVariantMap> &selectedTemplate() const { return _selectedTemplate; }
    // None until the template's form has loaded.
    const std::optional<QVariantList> &formFields() const { return _formFields; }
    PassOptionsCard *passCard() const { return _passCard; }
    toolkit::Button *createButton() const { return _create; }
    toolkit::Button *cancelButton() const { return _cancel; }
    // The small text at the right of the title ("" while none is shown).
    QString templateText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _loadDefaultTemplate();
    QCoro::Task<> _loadFormFields(QString templateId);
    QCoro::Task<> _createPass();
    void _updateButtons();
    void _refresh();
    void _retranslate();

    QVariantMap _member;
    std::function<void()> _onPassCreated;
    PassApiAccount *_account;

    bool _isCreating = false;
    bool _isLoadingTemplate = true;
    std::optional<QVariantMap> _selectedTemplate;
    std::optional<QVariantList> _formFields;

    QLabel *_titleText;
    toolkit::ProgressRing *_templateRing;
    QLabel *_templateName;
    PassOptionsCard *_passCard;
    toolkit::Button *_cancel;
    toolkit::Button *_create;
};
