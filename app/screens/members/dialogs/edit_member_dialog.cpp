/*
 * Edits one member's stored data in a modal dialog that first loads the form fields of the
 * member's template and then writes a single update. The first show starts _loadFormFields, which
 * checks that the template exists and passes its fields to _processFields. That sets the required
 * flags and one TextController per further field, and then _buildForm lays out the boxes. A failed
 * load instead removes any form and shows the error bar. Each box pushes its text into a
 * controller, and _saveMember reads only the controllers. _isLoading, _isSaving and _errorMessage
 * together decide, through _updateButtons, whether Save can be used.
 */
#include "screens/members/dialogs/edit_member_dialog.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "models/app_exception.h"
#include "models/error_text.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/field_name.h"
#include "providers/app_providers.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "screens/members/dialogs/member_form_fields.h"
#include "services/store_access.h"
#include "toolkit/coro.h"
#include "toolkit/icon.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/progress_ring.h"
#include "toolkit/text_box.h"
#include "utils/date_formatter.h"
#include "utils/form_builder.h"
#include "utils/text_controller.h"
#include "widgets/app_style.h"

#include <QBoxLayout>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <chrono>

namespace {

using AppStyle::kBarDuration;
// Form width in pixels above which the standard fields and the further fields sit side by side; at
// exactly 600 they stay stacked.
constexpr int kTwoColumnWidth = 600;

// Returns an empty string for a key that is absent or holds null, so each standard controller
// starts from an empty box in those cases.
QString storedText(const QVariantMap &member, const char *key)
{
    const QVariant value = member.value(QLatin1String(key));
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// Only a real boolean true counts as required; a "required" stored as the string "true" or as the
// number 1 is treated as not required.
bool isRequired(const QVariantMap &field)
{
    const QVariant required = field.value(QStringLiteral("required"));
    return required.typeId() == QMetaType::Bool && required.toBool();
}

} // namespace

// The three standard controllers take the member's values here, before any fields load, and are
// parented to the dialog, so their text survives every later rebuild of the form. The further
// fields get their controllers only in _processFields.
EditMemberDialog::EditMemberDialog(QVariantMap member,
                                   std::function<void(const QVariantMap &)> onMemberUpdated,
                                   TemplatesProvider *templates, QWidget *parent)
    : toolkit::ContentDialog(parent)
    , _member(std::move(member))
    , _onMemberUpdated(std::move(onMemberUpdated))
    , _templates(templates)
    , _nameController(new TextController(storedText(_member, "name"), this))
    , _emailController(new TextController(storedText(_member, "email"), this))
    , _phoneController(new TextController(storedText(_member, "phone"), this))
    , _body(new QWidget)
    , _titleText(new QLabel)
    , _ring(new toolkit::ProgressRing(32))
    , _errorBar(new toolkit::InfoBar(toolkit::InfoSeverity::Error, QString(), QString()))
{
    setObjectName(QStringLiteral("EditMemberDialog"));
    setMaximumDialogWidth(800);
    setMaximumDialogHeight(600);

    auto *title = new QWidget;
    auto *titleLine = new QHBoxLayout(title);
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(8);
    auto *icon = new QLabel;
    icon->setPixmap(toolkit::Icon::pixmap(
        toolkit::IconKind::Edit, 20, toolkit::Theme::instance().color(toolkit::ColorRole::Text)));
    titleLine->addWidget(icon);
    QFont font = _titleText->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    _titleText->setFont(font);
    titleLine->addWidget(_titleText, 1);
    setTitleWidget(title);

    // The body column holds the ring and the hidden error bar; _buildForm appends the form below
    // them.
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_ring, 0, Qt::AlignCenter);
    _errorBar->setObjectName(QStringLiteral("loadError"));
    _errorBar->setClosable(false);
    _errorBar->hide();
    column->addWidget(_errorBar, 0, Qt::AlignVCenter);
    setContent(_body);

    // Both button texts are set by _retranslate; _updateButtons then disables Save, because
    // _isLoading starts true.
    _cancel = addButton(QString(), QVariant());
    _save = addActionButton(QString(), toolkit::ButtonStyle::Accent);
    _save->setObjectName(QStringLiteral("saveMember"));
    // A click during loading or saving is turned away inside _saveMember itself, so the button
    // needs no extra guard here.
    connect(_save, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _saveMember()); });
    _retranslate();
    _updateButtons();
}

toolkit::TextBox *EditMemberDialog::customFieldBox(const QString &id) const
{
    return _customBoxes.value(id);
}

bool EditMemberDialog::showsTwoColumns() const
{
    return _columns && _columns->direction() == QBoxLayout::LeftToRight;
}

void EditMemberDialog::showEvent(QShowEvent *event)
{
    // The load starts on the first show, not in the constructor, and later shows start nothing;
    // _started also lets changeEvent tell a running first load from no load at all.
    if (!_started) {
        _started = true;
        toolkit::launch(this, _loadFormFields());
    }
    toolkit::ContentDialog::showEvent(event);
}

void EditMemberDialog::changeEvent(QEvent *event)
{
    // Labels, placeholders and validator messages are read from Tr::tr only while the form is
    // built, so a finished form is rebuilt to follow the new language; the controllers keep what
    // was typed.
    if (event->type() == QEvent::LanguageChange) {
        _retranslate();
        // A load under way starts again in the new language; the last one to end decides.
        if (_started && _isLoading)
            toolkit::launch(this, _loadFormFields());
        else if (_form)
            _buildForm();
    }
    toolkit::ContentDialog::changeEvent(event);
}

bool EditMemberDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the current form matter; _buildForm installs this filter on each new form,
    // and a resize may switch between one and two columns.
    if (watched == _form && event->type() == QEvent::Resize)
        _updateColumns();
    return toolkit::ContentDialog::eventFilter(watched, event);
}

void EditMemberDialog::_retranslate()
{
    _titleText->setText(Tr::tr("Edit Member"));
    _errorBar->setTitle(Tr::tr("Error"));
    _cancel->setText(Tr::tr("Cancel"));
    // While saving, the busy text takes the place of the Save label; otherwise the plain label
    // returns.
    if (_isSaving)
        _save->setBusy(true, Tr::tr("Saving..."));
    else
        _save->setText(Tr::tr("Save Changes"));
}

void EditMemberDialog::_updateButtons()
{
    // Cancel is off only while saving; Save is off while loading and after a failed load, and
    // shows its busy state while saving.
    _cancel->setEnabled(!_isSaving);
    if (_isSaving) {
        _save->setBusy(true, Tr::tr("Saving..."));
        return;
    }
    _save->setBusy(false);
    _save->setEnabled(!_isLoading && !_errorMessage);
}

QCoro::Task<> EditMemberDialog::_loadFormFields()
{
    // The dialog may be deleted while a co_await is pending; self then becomes null, and each
    // resume checks it before touching any member.
    QPointer<EditMemberDialog> self(this);
    // The generation only tags the warning below, so overlapping loads started by language changes
    // can be told apart in the log.
    const int generation = ++_loadGeneration;
    _isLoading = true;
    // A new load clears the previous error and hides its bar, so a reload after a failure shows
    // the ring again.
    _errorMessage.reset();
    _ring->show();
    _errorBar->hide();
    _updateButtons();
    try {
        const QVariant templateIdValue = _member.value(QStringLiteral("templateId"));
        // A null templateId becomes an empty string and so fails in the same way as a missing one.
        const QString templateId =
            templateIdValue.isNull() ? QString() : templateIdValue.toString();
        if (templateId.isEmpty())
            throw AppException(QStringLiteral("Template ID is missing from member data"));
        TemplatesProvider *templates =
            _templates ? _templates : AppProviders::instance()->templates();
        // The provider's list is loaded only when it is empty; a non-empty list is used as it
        // stands, so a template absent from it is reported as not found without a reload.
        if (templates->templates().isEmpty()) {
            auto loading = templates->loadTemplates();
            co_await std::move(loading);
            if (!self)
                co_return;
        }
        bool found = false;
        for (const QVariantMap &entry : templates->templates())
            found = found || entry.value(QStringLiteral("id")).toString() == templateId;
        if (!found)
            throw AppException(QStringLiteral("Template not found: ") + templateId);
        auto reading = FormBuilder::loadFormFieldsForTemplate(templateId);
        const QVariantList fields = co_await std::move(reading);
        if (!self)
            co_return;
        // The flags and controllers must be set before _buildForm reads them, and _isLoading must
        // be false before _updateButtons, or Save would stay disabled.
        _processFields(fields);
        _isLoading = false;
        _ring->hide();
        _buildForm();
        _updateButtons();
        co_return;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qWarning().noquote() << "EditMemberDialog: error loading form fields:" << errorText(e)
                             << "(load" << generation << ")";
        // Any std::exception from the template check, the provider load or the field read lands
        // here; the stored message is a fixed English prefix followed by errorText.
        _errorMessage = QStringLiteral("Failed to load form fields: ") + errorText(e);
    }
    _isLoading = false;
    _ring->hide();
    // After a failure, any earlier form is deleted and every box pointer is nulled. The accessors
    // then report no boxes, _updateColumns returns early and _saveMember's !_form check refuses to
    // save.
    delete _form;
    _form = nullptr;
    _columns = nullptr;
    _nameBox = _phoneBox = _emailBox = nullptr;
    _customBoxes.clear();
    _errorBar->setMessage(*_errorMessage);
    _errorBar->show();
    _updateButtons();
}

void EditMemberDialog::_processFields(const QVariantList &fields)
{
    // The flags are reset first, so a reload whose fields lack, say, an e-mail field drops the
    // e-mail box instead of keeping the old state.
    _isNameRequired = _isEmailRequired = _isPhoneRequired = _hasEmailField = false;
    QVariantList further;
    QHash<QString, TextController *> controllers;
    for (const QVariant &entry : fields) {
        const QVariantMap field = entry.toMap();
        const QVariant id = field.value(QStringLiteral("id"));
        // Entries that are not maps, or whose id is absent or null, are skipped with a warning and
        // get no controller.
        if (entry.typeId() != QMetaType::QVariantMap || !id.isValid() || id.isNull()) {
            qWarning().noquote() << "EditMemberDialog: skipping a form field without an id";
            continue;
        }
        // When several fields fall into the same class, for example two Name fields, the last
        // one's required flag wins.
        switch (MemberFormFields::classify(field)) {
        case MemberFormFields::FieldClass::Name:
            _isNameRequired = isRequired(field);
            break;
        case MemberFormFields::FieldClass::Email:
            _hasEmailField = true;
            _isEmailRequired = isRequired(field);
            break;
        case MemberFormFields::FieldClass::Phone:
            _isPhoneRequired = isRequired(field);
            break;
        case MemberFormFields::FieldClass::Further: {
            const bool birthday = MemberFormFields::isBirthdayType(MemberFormFields::typeOf(field));
            further.append(field);
            // A duplicate id deletes the earlier controller and puts a new one in its place, while
            // both field entries stay in further; the two entries then share the remaining
            // controller.
            delete controllers.value(id.toString());
            controllers.insert(
                id.toString(),
                new TextController(
                    MemberFormFields::boxText(_member.value(id.toString()), birthday), this));
            break;
        }
        }
    }
    // The controllers of an earlier load go; their boxes are rebuilt below.
    qDeleteAll(_customFieldControllers);
    _customFieldControllers = controllers;
    // The further fields are replaced as a whole, so _buildForm and _saveMember always see the
    // list that matches the new controllers.
    _customFields = further;
}

toolkit::TextBox *EditMemberDialog::_box(QBoxLayout *column, const QString &label, bool required,
                                         const QString &placeholder, TextController *controller)
{
    // Each field is a label over its box, with 16 px below as the gap to the next field; a
    // required field gets " *" after its label.
    auto *field = new QWidget;
    auto *lines = new QVBoxLayout(field);
    lines->setContentsMargins(0, 0, 0, 16);
    lines->setSpacing(8);
    lines->addWidget(new QLabel(required ? label + QStringLiteral(" *") : label));
    auto *box = new toolkit::TextBox;
    // The box starts from the controller's text, and every edit is then copied back into the
    // controller; only this direction is connected here.
    box->setText(controller->text());
    box->setPlaceholderText(placeholder);
    connect(box, &toolkit::TextBox::textChanged, controller, &TextController::setText);
    lines->addWidget(box);
    column->addWidget(field);
    return box;
}

QWidget *EditMemberDialog::_buildDefaultFields()
{
    auto *standard = new QWidget;
    auto *column = new QVBoxLayout(standard);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString requiredText = Tr::tr("This field is required");
    // Yields no validator for an optional field, and otherwise one that rejects text that is blank
    // after trimming, so "   " gives "This field is required".
    const auto requiredCheck = [requiredText](bool required) -> toolkit::TextBox::Validator {
        if (!required)
            return {};
        return [requiredText](const QString &value) {
            return value.trimmed().isEmpty() ? requiredText : QString();
        };
    };
    _nameBox = _box(column, Tr::tr("Full Name"), _isNameRequired, Tr::tr("Enter full name"),
                    _nameController);
    _nameBox->setObjectName(QStringLiteral("name"));
    _nameBox->setValidator(requiredCheck(_isNameRequired));
    _phoneBox = _box(column, Tr::tr("Phone Number"), _isPhoneRequired, Tr::tr("Enter phone number"),
                     _phoneController);
    _phoneBox->setObjectName(QStringLiteral("phone"));
    _phoneBox->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _phoneBox->setValidator(requiredCheck(_isPhoneRequired));
    // Reset to null first, so that without an e-mail field the accessor reports no box instead of
    // one from a deleted form.
    _emailBox = nullptr;
    if (_hasEmailField) {
        _emailBox = _box(column, Tr::tr("Email"), _isEmailRequired, Tr::tr("Enter email address"),
                         _emailController);
        _emailBox->setObjectName(QStringLiteral("email"));
        _emailBox->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        const QString invalid = Tr::tr("Please enter a valid email address");
        const bool required = _isEmailRequired;
        // An empty e-mail passes unless the field is required; any non-empty text must pass
        // isEmailShape or gets the invalid-address message.
        _emailBox->setValidator([required, requiredText, invalid](const QString &value) {
            if (value.trimmed().isEmpty())
                return required ? requiredText : QString();
            return MemberFormFields::isEmailShape(value) ? QString() : invalid;
        });
    }
    column->addStretch();
    return standard;
}

void EditMemberDialog::_buildForm()
{
    // Rebuilding deletes the whole previous form and its boxes; _customBoxes is cleared because
    // its pointers point into that form, while the controllers live on and carry the typed text
    // into the new boxes.
    delete _form;
    _customBoxes.clear();
    _form = new QWidget;
    _form->installEventFilter(this);
    _columns = new QBoxLayout(QBoxLayout::TopToBottom, _form);
    _columns->setContentsMargins(0, 0, 0, 0);
    _columns->setSpacing(24);
    // Both halves get stretch 1, so in two columns they share the width equally.
    _columns->addWidget(_buildDefaultFields(), 1);
    if (!_customFields.isEmpty()) {
        auto *further = new QWidget;
        auto *column = new QVBoxLayout(further);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *heading = new QLabel(Tr::tr("Additional Information"));
        QFont font = heading->font();
        font.setWeight(QFont::DemiBold);
        font.setPixelSize(16);
        heading->setFont(font);
        column->addWidget(heading);
        column->addSpacing(12);
        const QList<QWidget *> boxes =
            FormBuilder::buildFormFields(_customFields, _customFieldControllers, this, true);
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            column->addWidget(boxes.at(i));
            // Widgets are matched to _customFields by index; an index past the field list, or a
            // widget with no TextBox inside, gets no entry, and findChild takes the first TextBox
            // it finds.
            if (i < _customFields.size()) {
                const QString id =
                    _customFields.at(i).toMap().value(QStringLiteral("id")).toString();
                if (auto *box = boxes.at(i)->findChild<toolkit::TextBox *>())
                    _customBoxes.insert(id, box);
            }
        }
        column->addStretch();
        _columns->addWidget(further, 1);
    }
    _body->layout()->addWidget(_form);
    // Sets the direction from the form's width at once; later Resize events, seen by eventFilter,
    // correct it.
    _updateColumns();
}

void EditMemberDialog::_updateColumns()
{
    if (!_columns)
        return;
    // Example: a form 640 px wide gives LeftToRight, and one 600 px wide gives TopToBottom.
    const QBoxLayout::Direction wanted =
        _form->width() > kTwoColumnWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_columns->direction() != wanted)
        _columns->setDirection(wanted);
}

QCoro::Task<> EditMemberDialog::_saveMember()
{
    // Saving is refused while loading, while a save is running, after a failed load and before any
    // form exists.
    if (_isLoading || _isSaving || _errorMessage || !_form)
        co_return;
    // Any field that fails validation stops the save here with the dialog unchanged.
    if (!FormBuilder::validateAll(_form))
        co_return;
    QPointer<EditMemberDialog> self(this);
    _isSaving = true;
    // While the write runs the dialog cannot be dismissed and Cancel is disabled, so it stays open
    // until the write ends.
    setDismissible(false);
    _updateButtons();

    // Only what the dialog edits, so that other keys changed meanwhile stay as they are.
    QVariantMap written;
    // Name and phone are always written, trimmed and possibly empty; e-mail is written only when
    // the template has that field.
    written.insert(QStringLiteral("name"), _nameController->text().trimmed());
    written.insert(QStringLiteral("phone"), _phoneController->text().trimmed());
    if (_hasEmailField)
        written.insert(QStringLiteral("email"), _emailController->text().trimmed());
    for (const QVariant &entry : std::as_const(_customFields)) {
        const QVariantMap field = entry.toMap();
        const QString id = field.value(QStringLiteral("id")).toString();
        const TextController *controller = _customFieldControllers.value(id);
        const QString text = controller ? controller->text().trimmed() : QString();
        const bool birthday = MemberFormFields::isBirthdayType(MemberFormFields::typeOf(field));
        // savedValue gets the trimmed text together with the stored value; a missing controller
        // gives empty text.
        written.insert(id, MemberFormFields::savedValue(text, _member.value(id), birthday));
    }
    // "updated" holds epoch milliseconds from DateFormatter::now as a 64-bit number.
    written.insert(QStringLiteral("updated"),
                   QVariant::fromValue<qlonglong>(DateFormatter::now().toMSecsSinceEpoch()));
    QVariantMap update;
    // Only the keys sent to the store are quoted; written keeps the plain keys, which are merged
    // into the member map after success.
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        update.insert(platform::quotedFieldName(it.key()), it.value());

    QString failure;
    try {
        // Writes to the document members/<id>; an absent id becomes an empty string here.
        auto writing =
            StoreAccess()
                .document(QStringLiteral("members"), _member.value(QStringLiteral("id")).toString())
                .update(update);
        co_await std::move(writing);
        if (!self)
            co_return;
        // The map passed to the callback is the loaded member with every written key replaced,
        // "updated" included, under the plain key names.
        QVariantMap member = _member;
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            member.insert(it.key(), it.value());
        // English in both languages.
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Success,
                                      QStringLiteral("Success"),
                                      QStringLiteral("Member updated successfully"), kBarDuration);
        // The callback is copied to a local before done(), so the call after closing reads no
        // member of the dialog.
        const std::function<void(const QVariantMap &)> onMemberUpdated = _onMemberUpdated;
        done(QVariant());
        if (onMemberUpdated)
            onMemberUpdated(member);
        co_return;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // On failure the dialog stays open, can be dismissed again and shows errorText after a
    // translated prefix.
    if (!self)
        co_return;
    _isSaving = false;
    setDismissible(true);
    _updateButtons();
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                  Tr::tr("Failed to update member: ") + failure, kBarDuration);
}
