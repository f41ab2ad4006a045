/*
 * Builds and drives the dialog that issues one pass to an existing member. The constructor builds
 * a title row (a ring and template name), a PassOptionsCard, and Cancel/Create buttons, then on
 * the next turn starts _loadDefaultTemplate. That picks the account's default template or else its
 * first one, then fetches that template's form fields. _createPass maps the member through those
 * fields, calls PassService::createPass, and either closes the dialog and calls back, or restores
 * the buttons and shows an error bar. _isCreating, _selectedTemplate and the card's pass type and
 * tag decide the buttons; _refresh and _retranslate redraw on theme and language changes.
 */
#include "screens/members/dialogs/create_pass_dialog.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "providers/app_providers.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "screens/members/dialogs/pass_field_mapping.h"
#include "screens/members/dialogs/pass_options_card.h"
#include "services/default_template_service.h"
#include "services/pass_api_request.h"
#include "services/pass_creation.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"
#include "utils/form_builder.h"
#include "utils/iso_date_time.h"
#include "utils/map_values.h"
#include "widgets/app_style.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

using AppStyle::kBarDuration;

using MapValues::textOf;

// Compact JSON text of a map, used only by the debug lines in _createPass.
QString json(const QVariantMap &map)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

} // namespace

CreatePassDialog::CreatePassDialog(QVariantMap member, std::function<void()> onPassCreated,
                                   PassApiAccount *account, QWidget *parent)
    : toolkit::ContentDialog(parent)
    , _member(std::move(member))
    , _onPassCreated(std::move(onPassCreated))
    , _account(account)
{
    setObjectName(QStringLiteral("createPassDialog"));
    setMaximumDialogWidth(600);
    setMaximumDialogHeight(700);

    auto *title = new QWidget;
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    _titleText = new QLabel(title);
    QFont titleFont = _titleText->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setPixelSize(20);
    _titleText->setFont(titleFont);
    _templateRing = new toolkit::ProgressRing(16, title);
    _templateName = new QLabel(title);
    QFont small = _templateName->font();
    small.setPixelSize(12);
    _templateName->setFont(small);
    titleRow->addWidget(_titleText);
    titleRow->addStretch(1);
    titleRow->addWidget(_templateRing, 0, Qt::AlignVCenter);
    titleRow->addWidget(_templateName, 0, Qt::AlignVCenter);
    setTitleWidget(title);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The callback lets the card re-run _updateButtons, so Create's enabled state follows the
    // card's pass type and tag.
    _passCard = new PassOptionsCard(
        false, QT_TRANSLATE_NOOP("Kivora", "Language"), [this] { _updateButtons(); }, content);
    column->addWidget(_passCard);
    column->addStretch(1);
    setContent(content);

    // Both button texts start empty and are set by _retranslate, which also runs on every language
    // change.
    _cancel = addButton(QString(), QVariant());
    _create = addActionButton(QString(), toolkit::ButtonStyle::Accent);
    connect(_create, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _createPass()); });
    connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, this,
            &CreatePassDialog::_refresh);
    _retranslate();
    _updateButtons();
    // On the next turn: the caller opens the dialog first, and every later step checks that it
    // is still open.
    toolkit::microtask(this, [this] { toolkit::launch(this, _loadDefaultTemplate()); });
}

CreatePassDialog *CreatePassDialog::present(QWidget *context, QVariantMap member,
                                            std::function<void()> onPassCreated)
{
    auto *dialog = new CreatePassDialog(std::move(member), std::move(onPassCreated));
    dialog->open(context);
    return dialog;
}

QCoro::Task<> CreatePassDialog::_loadDefaultTemplate()
{
    QPointer<CreatePassDialog> self(this);
    _isLoadingTemplate = true;
    _refresh();
    try {
        // A default chosen under another account is none here: the first of the account's
        // templates stands in for it.
        TemplatesProvider *templates = AppProviders::instance()->templates();
        auto reading = templates->accountDefaultTemplate();
        std::optional<QVariantMap> found = co_await std::move(reading);
        // After an await the dialog may already be destroyed; the QPointer turns null then, and no
        // member may be touched.
        if (!self)
            co_return;
        if (!found) {
            // The templates are fetched only when the provider has none cached; the first one is
            // then used, and with no templates at all found stays empty.
            if (templates->templates().isEmpty()) {
                auto loading = templates->loadTemplates();
                const bool alive = co_await toolkit::guarded(this, std::move(loading));
                // guarded reports false when the dialog went away during the load.
                if (!alive)
                    co_return;
            }
            if (!templates->templates().isEmpty())
                found = templates->templates().first();
        }
        _selectedTemplate = found;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error loading default template:" << PassApiRequest::failureText(e);
        if (!self)
            co_return;
    }
    _isLoadingTemplate = false;
    _refresh();
    _updateButtons();
    // Without a template, or once the dialog is closed, no form is fetched and _formFields stays
    // none.
    if (_selectedTemplate && isOpen())
        co_await _loadFormFields(textOf(*_selectedTemplate, "id"));
}

QCoro::Task<> CreatePassDialog::_loadFormFields(QString templateId)
{
    QPointer<CreatePassDialog> self(this);
    try {
        auto loading = FormBuilder::loadFormFieldsForTemplate(templateId);
        QVariantList fields = co_await std::move(loading);
        if (!self || !isOpen())
            co_return;
        _formFields = std::move(fields);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error loading form fields:" << PassApiRequest::failureText(e);
    }
}

QCoro::Task<> CreatePassDialog::_createPass()
{
    // The disabled check repeats _updateButtons' rule, e.g. a physical pass with no captured tag
    // is refused here too.
    if (_isCreating || !_selectedTemplate || !_create->isEnabled())
        co_return;
    QPointer<CreatePassDialog> self(this);
    // The expiration and the plan are read once, before the request starts, so the request uses
    // the values shown at the click.
    const QDateTime expiration = _passCard->expirationDate();
    _isCreating = true;
    // The dialog cannot be dismissed from here on; only the failure path below makes it
    // dismissible again, while success closes it with done().
    setDismissible(false);
    _updateButtons();
    // Before the form has loaded, the member's own values are copied as they are.
    PassFieldMapping::Maps maps = PassFieldMapping::fromMember(_member, _formFields);
    const std::optional<MembershipPlan> plan = _passCard->selectedPlan();

    QString failure;
    try {
        qDebug().noquote() << "Creating pass for member:" << textOf(_member, "name");
        qDebug().noquote() << "Template fields:" << json(maps.templateFields);
        qDebug().noquote() << "Custom fields:" << json(maps.customFields);
        qDebug().noquote() << "Expiration date:" << IsoDateTime::localText(expiration);
        qDebug().noquote() << "Plan:" << (plan ? plan->name() : QStringLiteral("None"));
        PassApiAccount *account =
            _account ? _account
                     : static_cast<PassApiAccount *>(AppProviders::instance()->userData());
        auto creating =
            PassService::createPass(*account, maps.customFields, expiration, _passCard->language(),
                                    _member, plan, _passCard->nfcTagId(), _passCard->passType(),
                                    maps.templateFields, textOf(*_selectedTemplate, "id"));
        co_await std::move(creating);
        if (!self || !isOpen())
            co_return;
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Success, Tr::tr("Success"),
                                      Tr::tr("Pass successfully created"), kBarDuration);
        // The callback is copied to a local first, so calling it after done() does not read the
        // dialog's members once it has closed.
        const std::function<void()> onPassCreated = _onPassCreated;
        done(QVariant());
        if (onPassCreated)
            onPassCreated();
        co_return;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    // Reached only from the catch; a dialog that was closed or destroyed meanwhile gets no error
    // bar and no state change.
    if (!self || !isOpen())
        co_return;
    _isCreating = false;
    setDismissible(true);
    _updateButtons();
    // English in both languages.
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, QStringLiteral("Error"),
                                  QStringLiteral("Failed to create pass: ") + failure,
                                  kBarDuration);
}

void CreatePassDialog::_updateButtons()
{
    _cancel->setEnabled(!_isCreating);
    if (_isCreating) {
        _create->setBusy(true, Tr::tr("Saving..."));
        return;
    }
    _create->setBusy(false);
    // Create needs a template, and for a "physical" pass also a tag id; a digital pass with a
    // template is enabled right away.
    _create->setEnabled(_selectedTemplate && (_passCard->passType() != QLatin1String("physical") ||
                                              _passCard->nfcTagId()));
}

QString CreatePassDialog::templateText() const
{
    // isVisibleTo(this) judges visibility relative to the dialog, so the result holds even before
    // the dialog is on screen.
    return _templateName->isVisibleTo(this) ? _templateName->text() : QString();
}

void CreatePassDialog::_refresh()
{
    _templateRing->setVisible(_isLoadingTemplate);
    // With neither a load in progress nor a template the label hides, and templateText() returns
    // "".
    _templateName->setVisible(_isLoadingTemplate || _selectedTemplate);
    if (_isLoadingTemplate) {
        _templateName->setText(QStringLiteral("Loading template...")); // English in both
    } else if (_selectedTemplate) {
        const QString name = textOf(*_selectedTemplate, "name");
        // A template without a name is shown as "Default Template".
        _templateName->setText(name.isEmpty() ? QStringLiteral("Default Template") : name);
    }
    // The secondary colour is set again on each refresh, which is also the Theme::changed slot, so
    // the label follows theme switches.
    QPalette secondary = _templateName->palette();
    secondary.setColor(QPalette::WindowText,
                       toolkit::Theme::instance().color(toolkit::ColorRole::SecondaryText));
    _templateName->setPalette(secondary);
}

void CreatePassDialog::_retranslate()
{
    _titleText->setText(Tr::tr("Create Pass"));
    _cancel->setText(Tr::tr("Cancel"));
    // During creation the busy text is renewed in the new language instead of being replaced by
    // "Create Pass".
    if (_isCreating)
        _create->setBusy(true, Tr::tr("Saving..."));
    else
        _create->setText(Tr::tr("Create Pass"));
    _refresh();
}

void CreatePassDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    // The base class still receives every event, language changes included.
    toolkit::ContentDialog::changeEvent(event);
}
