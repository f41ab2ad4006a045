#pragma once

#include "toolkit/content_dialog.h"

#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class TemplatesProvider;
class TextController;

namespace toolkit {
class InfoBar;
class ProgressRing;
class TextBox;
} // namespace toolkit

// The modal dialog that changes a member's stored data: the name, phone and e-mail boxes and a
// box for each further enrolment field of the member's template, then one update of
// members/<id>. The update writes only the keys the dialog has boxes for, plus "updated", so a
// change another desk made meanwhile to any other key stays; a key holding "." is written as
// one field. A birthday stored as milliseconds is shown as its date and stored back as it
// came when left unchanged.
//
// member: the `members` document's data with "id". onMemberUpdated gets the member map as it
// now is (every key of member, with the written ones replaced), after the dialog closed itself.
// "Cancel" closes it without the call.
//
// Ownership as for every ContentDialog: new without a parent, then open(context). UI thread.
class EditMemberDialog : public toolkit::ContentDialog
{
    Q_OBJECT
public:
    // templates null: the application's (AppProviders::instance()); a given one must outlive
    // the dialog.
    EditMemberDialog(QVariantMap member, std::function<void(const QVariantMap &)> onMemberUpdated,
                     TemplatesProvider *templates = nullptr, QWidget *parent = nullptr);

    bool isLoading() const { return _isLoading; }
    bool isSaving() const { return _isSaving; }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    const QVariantList &customFields() const { return _customFields; }
    const QHash<QString, TextController *> &customFieldControllers() const
    {
        return _customFieldControllers;
    }
    bool isNameRequired() const { return _isNameRequired; }
    bool isEmailRequired() const { return _isEmailRequired; }
    bool isPhoneRequired() const { return _isPhoneRequired; }
    bool hasEmailField() const { return _hasEmailField; }
    // The boxes of the form now shown (null while loading or after a failed load; the e-mail box
    // also without an e-mail field); the further fields' boxes by field id.
    toolkit::TextBox *nameBox() const { return _nameBox; }
    toolkit::TextBox *phoneBox() const { return _phoneBox; }
    toolkit::TextBox *emailBox() const { return _emailBox; }
    toolkit::TextBox *customFieldBox(const QString &id) const;
    bool showsTwoColumns() const;
    toolkit::Button *saveButton() const { return _save; }
    toolkit::Button *cancelButton() const { return _cancel; }
    toolkit::InfoBar *errorBar() const { return _errorBar; }

    QCoro::Task<> _loadFormFields();
    QCoro::Task<> _saveMember();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _processFields(const QVariantList &fields);
    void _buildForm();
    QWidget *_buildDefaultFields();
    toolkit::TextBox *_box(QBoxLayout *column, const QString &label, bool required,
                           const QString &placeholder, TextController *controller);
    void _updateColumns();
    void _updateButtons();
    void _retranslate();

    QVariantMap _member;
    std::function<void(const QVariantMap &)> _onMemberUpdated;
    TemplatesProvider *_templates;

    QHash<QString, TextController *> _customFieldControllers;
    TextController *_nameController;
    TextController *_emailController;
    TextController *_phoneController;
    bool _isLoading = true;
    bool _isSaving = false;
    QVariantList _customFields;
    bool _isNameRequired = false;
    bool _isEmailRequired = false;
    bool _isPhoneRequired = false;
    bool _hasEmailField = false;
    std::optional<QString> _errorMessage;
    // Which load is the latest started; each load that ends applies its fields.
    int _loadGeneration = 0;
    bool _started = false;

    QWidget *_body;
    QLabel *_titleText;
    toolkit::ProgressRing *_ring;
    toolkit::InfoBar *_errorBar;
    QWidget *_form = nullptr;
    QBoxLayout *_columns = nullptr;
    toolkit::TextBox *_nameBox = nullptr;
    toolkit::TextBox *_phoneBox = nullptr;
    toolkit::TextBox *_emailBox = nullptr;
    QHash<QString, toolkit::TextBox *> _customBoxes;
    toolkit::Button *_cancel;
    toolkit::Button *_save;
};
