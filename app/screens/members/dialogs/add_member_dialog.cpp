/*
 * Adds a member in two stages: first the member document, then, unless no pass is chosen, a pass
 * for that member. On opening, the dialog reads the account's default template and loads that
 * template's form fields. It sorts them into the fixed name, e-mail and phone boxes, each with a
 * required flag, and into custom fields, each with its own TextController keyed by field id.
 * _selectedTemplate, _isLoadingFields and _isSaving decide what _refresh() shows and what
 * _updateButtons() enables. A member written before its pass failed stays in _addedMember, so a
 * retry only creates the pass.
 */
#include "screens/members/dialogs/add_member_dialog.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "models/app_exception.h"
#include "platform/firestore/document_reference.h"
#include "providers/app_providers.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "screens/members/dialogs/pass_field_mapping.h"
#include "screens/members/dialogs/pass_options_card.h"
#include "services/default_template_service.h"
#include "services/firestore_service.h"
#include "services/pass_api_request.h"
#include "services/pass_creation.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/progress_ring.h"
#include "toolkit/text_box.h"
#include "toolkit/theme.h"
#include "utils/form_builder.h"
#include "utils/iso_date_time.h"
#include "utils/map_values.h"
#include "utils/text_controller.h"
#include "widgets/app_style.h"
#include "widgets/phone_input.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

using AppStyle::kBarDuration;
using PassType::kNoPass;

using MapValues::textOf;

QFont weighted(QFont font, QFont::Weight weight, int pixelSize = 0)
{
    font.setWeight(weight);
    // A size of 0 leaves the font's pixel size as it was.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    return font;
}

} // namespace

AddMemberDialog::AddMemberDialog(std::function<void()> onMemberAdded, PassApiAccount *account,
                                 QWidget *parent)
    : toolkit::ContentDialog(parent)
    , _onMemberAdded(std::move(onMemberAdded))
    , _account(account)
{
    setObjectName(QStringLiteral("addMemberDialog"));
    setMaximumDialogWidth(600);
    setMaximumDialogHeight(700);

    auto *title = new QWidget;
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    _titleText = new QLabel(title);
    _titleText->setFont(weighted(_titleText->font(), QFont::DemiBold, 20));
    _templateName = new QLabel(title);
    _templateName->setFont(weighted(_templateName->font(), QFont::Normal, 12));
    titleRow->addWidget(_titleText);
    titleRow->addStretch(1);
    titleRow->addWidget(_templateName, 0, Qt::AlignVCenter);
    setTitleWidget(title);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _noTemplate = new QLabel(content);
    _noTemplate->setAlignment(Qt::AlignCenter);
    _noTemplate->setWordWrap(true);
    _noTemplate->setMinimumHeight(120);
    column->addWidget(_noTemplate);
    _loading = new toolkit::ProgressRing(32, content);
    column->addWidget(_loading, 0, Qt::AlignCenter);

    _form = new QWidget(content);
    auto *form = new QVBoxLayout(_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    _nameLabel = new QLabel(_form);
    _nameBox = new toolkit::TextBox(_form);
    _nameBox->setObjectName(QStringLiteral("nameBox"));
    // The validator reads _isNameRequired each time it runs, so it follows the template that is
    // loaded later.
    _nameBox->setValidator([this](const QString &value) {
        return _isNameRequired && value.trimmed().isEmpty() ? Tr::tr("This field is required")
                                                            : QString();
    });
    form->addWidget(_nameLabel);
    form->addWidget(_nameBox);
    _phoneLabel = new QLabel(_form);
    _phoneSlot = new QVBoxLayout;
    _phoneSlot->setContentsMargins(0, 0, 0, 0);
    form->addWidget(_phoneLabel);
    form->addLayout(_phoneSlot);
    _emailLabel = new QLabel(_form);
    _emailBox = new toolkit::TextBox(_form);
    _emailBox->setObjectName(QStringLiteral("emailBox"));
    _emailBox->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _emailBox->setValidator([this](const QString &value) {
        // An empty e-mail passes unless the template requires one. Any other text must pass
        // _isValidEmail().
        if (value.trimmed().isEmpty())
            return _isEmailRequired ? Tr::tr("This field is required") : QString();
        return _isValidEmail(value) ? QString() : Tr::tr("Please enter a valid email address");
    });
    form->addWidget(_emailLabel);
    form->addWidget(_emailBox);
    _additionalHeading = new QLabel(_form);
    _additionalHeading->setFont(weighted(_additionalHeading->font(), QFont::DemiBold));
    form->addSpacing(8);
    form->addWidget(_additionalHeading);
    _additionalFields = new QWidget(_form);
    _additionalLayout = new QVBoxLayout(_additionalFields);
    _additionalLayout->setContentsMargins(0, 0, 0, 0);
    form->addWidget(_additionalFields);
    // A change of the pass options re-runs _updateButtons(), because a physical pass needs an NFC
    // tag before Add is enabled.
    _passCard = new PassOptionsCard(
        true, QT_TRANSLATE_NOOP("Kivora", "Message Language"), [this] { _updateButtons(); }, _form);
    form->addSpacing(8);
    form->addWidget(_passCard);
    column->addWidget(_form);
    column->addStretch(1);
    setContent(content);

    _cancel = addButton(QString(), QVariant());
    _add = addActionButton(QString(), toolkit::ButtonStyle::Accent);
    // The save runs as a coroutine tied to the dialog, and _saveMember() checks validity again
    // itself.
    connect(_add, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _saveMember()); });
    connect(_nameBox, &toolkit::TextBox::textChanged, this, &AddMemberDialog::_updateButtons);
    connect(_emailBox, &toolkit::TextBox::textChanged, this, &AddMemberDialog::_updateButtons);
    // The refresh re-reads the secondary text colour used for the template name.
    connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, this,
            &AddMemberDialog::_refresh);

    // Builds the form before any template fields exist: a phone input and no additional fields.
    _buildForm();
    _retranslate();
    _refresh();
    _updateButtons();
    // On the next turn: the caller opens the dialog first, and every later step checks that it
    // is still open.
    toolkit::microtask(this, [this] { toolkit::launch(this, _loadDefaultTemplate()); });
}

// The text controllers are children of the dialog and go with it.
AddMemberDialog::~AddMemberDialog() = default;

AddMemberDialog *AddMemberDialog::present(QWidget *context, std::function<void()> onMemberAdded)
{
    auto *dialog = new AddMemberDialog(std::move(onMemberAdded));
    dialog->open(context);
    return dialog;
}

bool AddMemberDialog::_isValidEmail(const QString &email)
{
    const QString text = email.trimmed();
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 1 || text.count(QLatin1Char('@')) != 1)
        return false;
    const QString domain = text.mid(at + 1);
    for (qsizetype i = 1; i + 1 < domain.size(); ++i) {
        if (domain.at(i) == QLatin1Char('.'))
            return true;
    }
    return false;
}

QCoro::Task<> AddMemberDialog::_loadDefaultTemplate()
{
    QPointer<AddMemberDialog> self(this);
    QString templateId;
    try {
        // A default chosen under another account is none here: its members would not be this
        // account's, and its pass would fail.
        auto reading = AppProviders::instance()->templates()->accountDefaultTemplate();
        const std::optional<QVariantMap> stored = co_await std::move(reading);
        // The dialog may have gone during the read, and then none of its members may be touched.
        if (!self)
            co_return;
        _selectedTemplate = stored;
        if (stored) {
            templateId = textOf(*stored, "id");
            // Set before _refresh() so the progress ring shows, not an empty form, until the
            // fields arrive.
            _isLoadingFields = true;
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error loading default template:" << PassApiRequest::failureText(e);
        if (!self)
            co_return;
        // A failed read counts as no default template: the dialog shows its notice and Add stays
        // disabled.
        _selectedTemplate.reset();
    }
    _refresh();
    _updateButtons();
    // Fields are loaded only when a template was read.
    if (_selectedTemplate)
        co_await _loadFormFieldsForTemplate(templateId);
}

void AddMemberDialog::_clearFormFields()
{
    _formFields.clear();
    _customFields.clear();
    _isNameRequired = _isEmailRequired = _isPhoneRequired = false;
    _nameFieldId.reset();
    _emailFieldId.reset();
    _phoneFieldId.reset();
    for (TextController *controller : std::as_const(_customFieldControllers)) {
        // Each controller is disconnected before deleteLater, so one that is waiting for deletion
        // no longer calls _updateButtons().
        controller->disconnect(this);
        controller->deleteLater();
    }
    _customFieldControllers.clear();
}

QCoro::Task<> AddMemberDialog::_loadFormFieldsForTemplate(QString templateId)
{
    QPointer<AddMemberDialog> self(this);
    // The old fields go first, and the ring shows while the new ones load.
    _clearFormFields();
    _isLoadingFields = true;
    _refresh();
    auto loading = FormBuilder::loadFormFieldsForTemplate(templateId);
    const QVariantList fields = co_await std::move(loading);
    // Also stops when the dialog was closed but still exists.
    if (!self || !isOpen())
        co_return;
    QVariantList further;
    for (const QVariant &entry : fields) {
        const QVariantMap field = entry.toMap();
        // Types are compared in lower case, so both "Email" and "EMAIL" fill the e-mail box.
        const QString type = textOf(field, "type").toLower();
        const QString id = textOf(field, "id");
        const QVariant required = field.value(QStringLiteral("required"));
        // Only a real boolean true makes a field required. The string "true" and the number 1 do
        // not.
        const bool isRequired = required.typeId() == QMetaType::Bool && required.toBool();
        if (type == QLatin1String("name")) {
            _isNameRequired = isRequired;
            // A missing id falls back to the field's kind. A later field of the same type replaces
            // both the earlier field's id and its flag.
            _nameFieldId = id.isEmpty() ? QStringLiteral("name") : id;
        } else if (type == QLatin1String("email")) {
            _isEmailRequired = isRequired;
            _emailFieldId = id.isEmpty() ? QStringLiteral("email") : id;
        } else if (type == QLatin1String("tel")) {
            _isPhoneRequired = isRequired;
            _phoneFieldId = id.isEmpty() ? QStringLiteral("phone") : id;
        } else if (!id.isEmpty()) {
            further.append(field);
        } else {
            // Custom values are keyed by id, so a field without an id cannot be stored.
            qWarning().noquote() << "Skipping a form field without an id, of type" << type;
        }
    }
    // _formFields keeps every field, the fixed ones included, because the pass mapping in
    // _saveMember() walks all of them.
    _formFields = fields;
    _customFields = further;
    for (const QVariant &entry : std::as_const(_customFields)) {
        auto *controller = new TextController(QString(), this);
        connect(controller, &TextController::textChanged, this, &AddMemberDialog::_updateButtons);
        _customFieldControllers.insert(textOf(entry.toMap(), "id"), controller);
    }
    // Cleared before the rebuild so that _refresh() shows the form and _updateButtons() can enable
    // Add.
    _isLoadingFields = false;
    _buildForm();
    _refresh();
    _updateButtons();
}

void AddMemberDialog::_buildForm()
{
    // The phone input reads its start values once: it is made again with the form.
    delete _phoneInput;
    _phoneInput = new PhoneInput(
        _phoneNumber, _countryCode,
        [this](const QString &fullNumber, const QString &countryCode) {
            _phoneNumber = fullNumber;
            _countryCode = countryCode;
            _updateButtons();
        },
        _isPhoneRequired,
        [this](const QString &value) {
            return _isPhoneRequired && value.trimmed().isEmpty() ? Tr::tr("This field is required")
                                                                 : QString();
        },
        _form);
    _phoneInput->setObjectName(QStringLiteral("phoneInput"));
    _phoneSlot->addWidget(_phoneInput);

    // Every old additional widget is deleted together with its layout item before the new set is
    // built from the current controllers.
    while (QLayoutItem *item = _additionalLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (QWidget *field :
         FormBuilder::buildFormFields(_customFields, _customFieldControllers, this))
        _additionalLayout->addWidget(field);
}

bool AddMemberDialog::_isFormValid() const
{
    if (!_selectedTemplate || _isLoadingFields || _isSaving)
        return false;
    const QString name = _nameBox->text().trimmed();
    const QString phone = _phoneNumber.trimmed();
    // The e-mail counts only when the template has an e-mail field, because the box is hidden
    // otherwise.
    const QString email = _emailFieldId ? _emailBox->text().trimmed() : QString();
    if ((_isNameRequired && name.isEmpty()) || (_isEmailRequired && email.isEmpty()) ||
        (_isPhoneRequired && phone.isEmpty()))
        return false;
    // At least one value is needed somewhere. With no required fields, an all-empty form stays
    // invalid, while a single filled additional field is enough.
    bool anyEntry = !name.isEmpty() || !phone.isEmpty() || !email.isEmpty();
    for (const TextController *controller : _customFieldControllers)
        anyEntry = anyEntry || !controller->text().trimmed().isEmpty();
    if (!anyEntry)
        return false;
    // A physical pass also needs an NFC tag id. Every other pass type passes this check.
    return _passCard->passType() != QLatin1String("physical") || _passCard->nfcTagId();
}

QVariantMap AddMemberDialog::_memberDocument() const
{
    // "userId" (the account's id) and "created" are filled in by FirestoreService::addMember.
    QVariantMap member{{QStringLiteral("templateId"), textOf(*_selectedTemplate, "id")}};
    const QString name = _nameBox->text().trimmed();
    // Empty values are left out of the document rather than stored as empty strings.
    if (!name.isEmpty())
        member.insert(QStringLiteral("name"), name);
    const QString email = _emailBox->text().trimmed();
    if (_emailFieldId && !email.isEmpty())
        member.insert(QStringLiteral("email"), email);
    const QString phone = _phoneNumber.trimmed();
    if (!phone.isEmpty())
        member.insert(QStringLiteral("phone"), phone);
    // Each additional value is stored under its field's id.
    for (auto it = _customFieldControllers.begin(); it != _customFieldControllers.end(); ++it) {
        const QString value = it.value()->text().trimmed();
        if (!value.isEmpty())
            member.insert(it.key(), value);
    }
    return member;
}

QString AddMemberDialog::_passValueOf(const QVariantMap &field) const
{
    // The type in lower case, as the fields were classified: "Name" or "TEL" fields have no
    // controller of their own, their values stand in the name and phone boxes.
    const QString type = textOf(field, "type").toLower();
    QString value;
    if (type == QLatin1String("name"))
        value = _nameBox->text().trimmed();
    else if (type == QLatin1String("email") && _emailFieldId)
        value = _emailBox->text().trimmed();
    else if (type == QLatin1String("tel"))
        value = _phoneNumber.trimmed();
    // When the box value is empty, and for every other type, the value comes from the controller
    // with the field's id. If there is no such controller, the result is an empty string.
    if (!value.isEmpty())
        return value;
    const TextController *controller = _customFieldControllers.value(textOf(field, "id"));
    return controller ? controller->text().trimmed() : QString();
}

QCoro::Task<> AddMemberDialog::_saveMember()
{
    // Besides _isFormValid(), the form's own validators must pass too (FormBuilder::validateAll).
    if (!_isFormValid() || !FormBuilder::validateAll(_form))
        co_return;
    QPointer<AddMemberDialog> self(this);
    _isSaving = true;
    // The dialog cannot be dismissed while the writes run. A failure turns this back on.
    setDismissible(false);
    _updateButtons();
    // Read before any await, so the success text matches the choice made when Add was pressed.
    const bool noPass = _passCard->passType() == kNoPass;

    QString failure;
    try {
        QVariantMap member;
        if (_addedMember) {
            // A member written by an earlier attempt is reused, so only the pass is tried again.
            member = *_addedMember;
        } else {
            QVariantMap document = _memberDocument();
            const FirestoreService service;
            auto adding = service.addMember(document);
            const platform::DocumentReference added = co_await std::move(adding);
            if (!self)
                co_return;
            member = document;
            // The pass is created for the document together with its new id.
            member.insert(QStringLiteral("id"), added.id());
            // Kept until the pass exists, so that a retry does not add the member again.
            _addedMember = member;
        }
        if (!noPass) {
            PassFieldMapping::Maps maps;
            for (const QVariant &entry : std::as_const(_formFields)) {
                const QVariantMap field = entry.toMap();
                const QVariant type = field.value(QStringLiteral("type"));
                // Fields without a type are not routed to the pass.
                if (type.isValid() && !type.isNull())
                    PassFieldMapping::route(field, _passValueOf(field), maps);
            }
            const QDateTime expiration = _passCard->expirationDate();
            const std::optional<MembershipPlan> plan = _passCard->selectedPlan();
            qDebug().noquote() << "Expiration date:" << IsoDateTime::localText(expiration);
            qDebug().noquote() << "Plan:" << (plan ? plan->name() : QStringLiteral("None"));
            // An account passed to the constructor is used first. Otherwise the user-data provider
            // serves as the account.
            PassApiAccount *account =
                _account ? _account
                         : static_cast<PassApiAccount *>(AppProviders::instance()->userData());
            auto creating = PassService::createPass(
                *account, maps.customFields, expiration, _passCard->language(), member, plan,
                _passCard->nfcTagId(), _passCard->passType(), maps.templateFields,
                textOf(*_selectedTemplate, "id"));
            co_await std::move(creating);
            if (!self)
                co_return;
        }
        // Both writes succeeded, so there is nothing left to retry.
        _addedMember.reset();
        // If the dialog was closed during the writes, it shows no success bar and makes no
        // callback.
        if (!isOpen())
            co_return;
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Success, Tr::tr("Success"),
                                      noPass
                                          ? Tr::tr("Member added successfully")
                                          : Tr::tr("Member added and pass created successfully!"),
                                      kBarDuration);
        // Copied before done(), so the call does not depend on the dialog once it has finished.
        const std::function<void()> onMemberAdded = _onMemberAdded;
        done(QVariant());
        if (onMemberAdded)
            onMemberAdded();
        co_return;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    // After a failure, the dialog is updated only if it still exists and is open.
    if (!self || !isOpen())
        co_return;
    _isSaving = false;
    setDismissible(true);
    // Only the case where the member was written locks the fields. A failure of the first write
    // leaves them editable.
    if (_addedMember)
        _lockMemberFields();
    _updateButtons();
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                  Tr::tr("Failed to add member") + QStringLiteral(": ") + failure,
                                  kBarDuration);
}

void AddMemberDialog::_lockMemberFields()
{
    // What a retry sends is what was written: the member's own values can no longer change.
    _nameBox->setEnabled(false);
    _emailBox->setEnabled(false);
    if (_phoneInput)
        _phoneInput->setEnabled(false);
    // The additional fields are locked as a group through their container.
    _additionalFields->setEnabled(false);
}

void AddMemberDialog::_updateButtons()
{
    // Cancel is disabled while saving, matching setDismissible(false).
    _cancel->setEnabled(!_isSaving);
    if (_isSaving) {
        _add->setBusy(true, Tr::tr("Saving..."));
        return;
    }
    _add->setBusy(false);
    _add->setEnabled(_isFormValid());
}

QString AddMemberDialog::noTemplateText() const
{
    // Empty while a template is selected; otherwise the notice as it is shown.
    return _selectedTemplate ? QString() : _noTemplate->text();
}

void AddMemberDialog::_refresh()
{
    const bool hasTemplate = _selectedTemplate.has_value();
    // No template shows only the notice, a template that is still loading shows only the ring, and
    // a loaded template shows the form.
    _noTemplate->setVisible(!hasTemplate);
    _loading->setVisible(hasTemplate && _isLoadingFields);
    _form->setVisible(hasTemplate && !_isLoadingFields);
    _templateName->setVisible(hasTemplate);
    if (hasTemplate) {
        const QString name = textOf(*_selectedTemplate, "name");
        _templateName->setText(name.isEmpty() ? Tr::tr("Unnamed Template") : name);
    }
    // The colour is set on every refresh, which is how a theme change reaches the template name.
    QPalette secondary = _templateName->palette();
    secondary.setColor(QPalette::WindowText,
                       toolkit::Theme::instance().color(toolkit::ColorRole::SecondaryText));
    _templateName->setPalette(secondary);
    const QString star = QStringLiteral(" *");
    // A required field's label gets " *" appended, e.g. "Full Name *".
    _nameLabel->setText(Tr::tr("Full Name") + (_isNameRequired ? star : QString()));
    _phoneLabel->setText(Tr::tr("Phone Number") + (_isPhoneRequired ? star : QString()));
    _emailLabel->setText(Tr::tr("Email") + (_isEmailRequired ? star : QString()));
    // The e-mail row shows only when the template has an e-mail field. The name and phone rows
    // always show.
    _emailLabel->setVisible(_emailFieldId.has_value());
    _emailBox->setVisible(_emailFieldId.has_value());
    _additionalHeading->setVisible(!_customFields.isEmpty());
    _additionalFields->setVisible(!_customFields.isEmpty());
}

void AddMemberDialog::_retranslate()
{
    _titleText->setText(Tr::tr("Add Member"));
    _noTemplate->setText(Tr::tr("Please select a template to continue"));
    _nameBox->setPlaceholderText(Tr::tr("Enter full name"));
    _emailBox->setPlaceholderText(Tr::tr("Enter email address"));
    _additionalHeading->setText(Tr::tr("Additional Information"));
    _cancel->setText(Tr::tr("Cancel"));
    // While saving, the busy text is set again so a language change does not replace it with "Add
    // Member".
    if (_isSaving)
        _add->setBusy(true, Tr::tr("Saving..."));
    else
        _add->setText(Tr::tr("Add Member"));
    // The labels carry the required star, so they are rebuilt through _refresh().
    _refresh();
}

void AddMemberDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    toolkit::ContentDialog::changeEvent(event);
}
