/*
 * Builds the form both location dialogs share and runs its save. Typing in the name goes through
 * _updateState to enable the main button. A click on that button, or the name's submitted signal,
 * starts _submit. _submit trims the texts and locks the form while the subclass's _save runs. Then
 * it closes with true, or opens an error dialog and unlocks the form. _retranslate sets every text
 * and ends in _updateState, so language changes and the saving state share one path.
 */
#include "screens/locations/location_dialog.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "services/pass_api_request.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"
#include "toolkit/text_box.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

LocationDialog::LocationDialog(bool edit, LocationsProvider *provider, QWidget *parent)
    : toolkit::ContentDialog(parent)
    , _provider(provider)
    , _edit(edit)
{
    setObjectName(edit ? QStringLiteral("editLocationDialog")
                       : QStringLiteral("addLocationDialog"));
    setMaximumDialogWidth(440);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _nameLabel = new QLabel(form);
    _name = new toolkit::TextBox(form);
    _name->setObjectName(QStringLiteral("locationNameField"));
    _addressLabel = new QLabel(form);
    _address = new toolkit::TextBox(form);
    _address->setObjectName(QStringLiteral("locationAddressField"));
    _address->setMultiLine(2, 2);
    column->addWidget(_nameLabel);
    column->addWidget(_name);
    column->addSpacing(8);
    column->addWidget(_addressLabel);
    column->addWidget(_address);
    setContent(form);

    // Its text comes from _retranslate; false is the answer the dialog closes with on Cancel.
    _cancel = addButton(QString(), false);
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _main = addActionButton(QString(), toolkit::ButtonStyle::Accent);
    _main->setObjectName(QStringLiteral("saveLocationButton"));
    connect(_main, &QAbstractButton::clicked, this, [this] { toolkit::launch(this, _submit()); });
    connect(_name, &toolkit::TextBox::textChanged, this, [this] { _updateState(); });
    connect(_name, &toolkit::TextBox::submitted, this, [this] {
        // Submitting an invalid form, or one that is saving, does nothing, just as a disabled
        // button would.
        if (_main->isEnabled())
            toolkit::launch(this, _submit());
    });
    // Sets the first texts and the first enabled state: an empty name leaves the main button
    // disabled.
    _retranslate();
}

bool LocationDialog::_isFormValid() const
{
    return !_name->text().trimmed().isEmpty();
}

void LocationDialog::_updateState()
{
    _name->setEnabled(!_isSaving);
    _address->setEnabled(!_isSaving);
    _cancel->setEnabled(!_isSaving);
    // While saving the ring stands in place of the text.
    if (_isSaving) {
        _main->setText(QString());
        _main->setBusy(true);
        return;
    }
    _main->setBusy(false);
    _main->setText((_edit ? Tr::tr("Update Location") : Tr::tr("Add Location")));
    // Only reached when not saving. While saving, the button keeps its enabled state, and
    // _submit's _isSaving check stops a second save.
    _main->setEnabled(_isFormValid());
}

QCoro::Task<> LocationDialog::_submit()
{
    const QString name = _name->text().trimmed();
    // Guards both entries: a click during saving reaches here, since saving leaves the button
    // enabled.
    if (name.isEmpty() || _isSaving)
        co_return;
    const QString trimmedAddress = _address->text().trimmed();
    // Example: "   " trims to empty and passes no address; "  Main St " passes "Main St".
    const std::optional<QString> address =
        trimmedAddress.isEmpty() ? std::nullopt : std::optional<QString>(trimmedAddress);
    // The dialog may be closed and deleted while _save runs; self is null then.
    QPointer<LocationDialog> self(this);
    _isSaving = true;
    _updateState();
    QString failure;
    bool failed = false;
    try {
        auto saving = _save(name, address);
        co_await std::move(saving);
    } catch (const std::exception &e) {
        failed = true;
        failure = PassApiRequest::failureText(e);
    }
    // Closed, for example by a click outside, or deleted during the save: there is nothing left to
    // update.
    if (!self || !isOpen())
        co_return;
    if (!failed) {
        // The screen waits for this true answer before it shows its success bar.
        done(true);
        co_return;
    }
    auto *error = new toolkit::ContentDialog;
    error->setObjectName(QStringLiteral("locationErrorDialog"));
    error->setTitle(Tr::tr("Error"));
    error->setContentText(
        (_edit ? Tr::tr("Failed to update location: ") : Tr::tr("Failed to add location: ")) +
        failure);
    error->addButton(Tr::tr("Close"), QVariant());
    // Opened over this dialog, which stays open with the typed texts so the user can try again.
    error->open(this);
    // Unlocks the fields and Cancel, and restores the button text.
    _isSaving = false;
    _updateState();
}

void LocationDialog::_retranslate()
{
    setTitle((_edit ? Tr::tr("Edit Location") : Tr::tr("Add Location")));
    _nameLabel->setText(Tr::tr("Location Name") + QStringLiteral(" *"));
    _name->setPlaceholderText(Tr::tr("Enter location name"));
    _addressLabel->setText(Tr::tr("Address"));
    _address->setPlaceholderText(Tr::tr("Enter address (optional)"));
    _cancel->setText(Tr::tr("Cancel"));
    _updateState();
}

void LocationDialog::showEvent(QShowEvent *event)
{
    toolkit::ContentDialog::showEvent(event);
    // Deferred with microtask, so the focus is set after the base class's show handling has
    // finished.
    toolkit::microtask(this, [this] { _name->lineEdit()->setFocus(); });
}

void LocationDialog::changeEvent(QEvent *event)
{
    // Retranslates before the base class sees the change.
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    toolkit::ContentDialog::changeEvent(event);
}
