/*
 * Runs the renew dialog: an expiration selector as its content, a Cancel button and an accent
 * "Renew Pass" button. Selector callbacks go through _store, which applies the change on a later
 * turn only while the dialog is open, feeds the values back to the selector and refreshes the
 * buttons. _renewPass reads the pass document again and merges the fields from _renewalFields over
 * its stored custom fields. It then sends them with the expiry through CardScanningService. On
 * success the dialog closes and then calls onRenewed; on failure it becomes usable again and shows
 * an error bar. _isRenewing and the dialog's dismissibility change together around the request.
 */
#include "screens/members/dialogs/renew_pass_dialog.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "models/app_exception.h"
#include "models/calendar_date.h"
#include "models/document_reader.h"
#include "models/store_fields.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/firestore.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "services/card_scanning.h"
#include "services/pass_api_request.h"
#include "services/pass_freezing.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"
#include "toolkit/info_bar_host.h"
#include "utils/date_formatter.h"
#include "utils/iso_date_time.h"
#include "widgets/app_style.h"

#include <QDebug>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <chrono>

namespace {

using AppStyle::kBarDuration;
using StoreField::kCustomFields;
using StoreField::kMembershipType;
using StoreField::kValidUntil;

// Gives an empty map when the key is missing or its value is not a map.
QVariantMap mapOf(const QVariantMap &map, const QString &key)
{
    return map.value(key).toMap();
}

} // namespace

RenewPassDialog::RenewPassDialog(QVariantMap pass, std::function<void()> onRenewed,
                                 PassApiAccount *account,
                                 DynamicExpirationSelector::PlanLoader loader, QWidget *parent)
    : toolkit::ContentDialog(parent)
    , _pass(std::move(pass))
    , _onRenewed(std::move(onRenewed))
    , _account(account)
    , _selectedDuration(QStringLiteral("oneMonth"))
    , _selectedExpirationDate(
          CalendarDate::monthsLater(DateFormatter::now().toLocalTime().date(), 1))
    , _currentExpiryDate(_extractCurrentExpiryDate(_pass))
{
    setMaximumDialogWidth(368);
    setMaximumDialogHeight(756);
    DynamicExpirationSelector::Configuration configuration;
    _selector = new DynamicExpirationSelector(std::move(configuration), std::move(loader));
    _configureSelector();
    setContent(_selector);
    _cancel = addButton(QString(), QVariant());
    _renew = addActionButton(QString(), toolkit::ButtonStyle::Accent);
    connect(_renew, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _renewPass()); });
    _retranslate();
    _updateButtons();
}

std::optional<QDateTime> RenewPassDialog::_extractCurrentExpiryDate(const QVariantMap &pass)
{
    // The customFields value is used first; templateFields is read only when that value is missing
    // or null.
    QVariant value = mapOf(pass, kCustomFields).value(kValidUntil);
    if (!value.isValid() || value.isNull())
        value = mapOf(pass, QStringLiteral("templateFields")).value(kValidUntil);
    // Only strings and integers are parsed. Any other type gives none without a log line.
    if (value.typeId() != QMetaType::QString && !DocumentReader::isInteger(value))
        return std::nullopt;
    try {
        const QDateTime parsed = PassFreezingService::readFreezeDate(value);
        // Reduced to local midnight of its calendar date, so the selector works with whole days.
        return CalendarDate::localMidnight(PassFreezingService::calendarDate(parsed));
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error parsing current expiry date:"
                           << PassApiRequest::failureText(e);
    }
    return std::nullopt;
}

QVariantMap RenewPassDialog::_renewalFields(const std::optional<MembershipPlan> &plan,
                                            const QVariantMap &passCustomFields,
                                            const QDateTime &expiration)
{
    // The same local ISO text becomes validUntil in every case except employee.
    const QString iso = IsoDateTime::localText(expiration);
    const QString none = QStringLiteral("-");
    const QString no = QStringLiteral("false");
    const auto membership = [&](const QVariant &type, const QString &max, const QString &arrivals,
                                const QString &employee, const QString &until) {
        return QVariantMap{{kMembershipType, type},
                           {QStringLiteral("membershipMaxArrivals"), max},
                           {QStringLiteral("membershipArrivals"), arrivals},
                           {QStringLiteral("isEmployeePass"), employee},
                           {kValidUntil, until}};
    };
    if (plan) {
        switch (plan->type()) {
        // For example, a plan named "Gold" with quantity 10 gives membershipType "Gold",
        // membershipMaxArrivals "10", membershipArrivals "0" and isEmployeePass "false". Without a
        // quantity the maximum is "-".
        case MembershipType::timeWithQuantity:
            return membership(plan->name(),
                              plan->quantity() ? QString::number(*plan->quantity()) : none,
                              QStringLiteral("0"), no, iso);
        case MembershipType::employee:
            // For an employee plan validUntil is "-"; the real expiry goes to the service
            // separately in _renewPass.
            return membership(plan->name(), none, none, QStringLiteral("true"), none);
        case MembershipType::timeOnly:
            return membership(plan->name(), none, none, no, iso);
        }
    }
    // With no plan, a pass that already has a membership type gets a null type and "-" counters.
    // Any other pass gets only validUntil and isEmployeePass.
    const QVariant type = passCustomFields.value(kMembershipType);
    if (type.isValid() && !type.isNull())
        return membership(QVariant(), none, none, no, iso);
    return {{kValidUntil, iso}, {QStringLiteral("isEmployeePass"), no}};
}

void RenewPassDialog::_configureSelector()
{
    DynamicExpirationSelector::Configuration configuration;
    configuration.selectedDuration = _selectedDuration;
    configuration.customDate = _selectedExpirationDate;
    configuration.selectedPlan = _selectedPlan;
    // The pass's present end is fixed at construction and handed to the selector on every
    // reconfiguration.
    configuration.currentExpiryDate = _currentExpiryDate;
    configuration.onDurationChanged = [this](const std::optional<QString> &key) {
        _store([this, key] { _selectedDuration = key; });
    };
    configuration.onDateChanged = [this](const QDateTime &date) {
        _store([this, date] { _selectedExpirationDate = date; });
    };
    configuration.onPlanChanged = [this](const std::optional<MembershipPlan> &plan) {
        _store([this, plan] { _selectedPlan = plan; });
    };
    _selector->setConfiguration(std::move(configuration));
}

void RenewPassDialog::_store(std::function<void()> change)
{
    toolkit::microtask(this, [this, change = std::move(change)] {
        // A callback that arrives after the dialog has closed changes nothing.
        if (!isOpen())
            return;
        change();
        _configureSelector();
        _updateButtons();
    });
}

void RenewPassDialog::_updateButtons()
{
    _cancel->setEnabled(!_isRenewing);
    if (_isRenewing) {
        _renew->setBusy(true, Tr::tr("Renewing"));
        return;
    }
    _renew->setBusy(false);
    // Renew needs both a duration key and a date.
    _renew->setEnabled(_selectedDuration && _selectedExpirationDate);
}

QCoro::Task<> RenewPassDialog::_renewPass()
{
    // This guard stops a second click from starting another request while one is running.
    if (_isRenewing || !_selectedDuration || !_selectedExpirationDate)
        co_return;
    // self becomes null if the dialog is destroyed while suspended, and it is checked after each
    // co_await before members are touched.
    QPointer<RenewPassDialog> self(this);
    _isRenewing = true;
    // Cancel and clicks outside cannot close the dialog during the request.
    setDismissible(false);
    _updateButtons();

    QString failure;
    try {
        const QVariant idValue = _pass.value(QStringLiteral("id"));
        if (!idValue.isValid() || idValue.isNull())
            throw AppException(QStringLiteral("Pass ID is missing"));
        const QString passId = idValue.toString();
        const QVariantMap passCustomFields = mapOf(_pass, kCustomFields);

        // The stored fields, so that the enrolment values the pass holds stay.
        QVariantMap customFields = passCustomFields;
        platform::Firestore *store = platform::Firestore::instance();
        if (!store)
            throw AppException(QStringLiteral("The document store is not available"));
        // A fresh read replaces the local copy when the document exists, so custom fields stored
        // since the dialog opened are kept. Otherwise the copy from _pass is used.
        auto reading = store->doc(QStringLiteral("passes/") + passId).get();
        const platform::DocumentSnapshot snapshot = co_await std::move(reading);
        if (!self)
            co_return;
        if (snapshot.exists())
            customFields = DocumentReader(snapshot.data()).map(kCustomFields);

        const QVariantMap renewal =
            _renewalFields(_selectedPlan, passCustomFields, *_selectedExpirationDate);
        // Renewal keys overwrite entries with the same names; every other stored field stays.
        for (auto it = renewal.begin(); it != renewal.end(); ++it)
            customFields.insert(it.key(), it.value());

        // An employee plan sends 1 January of the current year plus 100 at local midnight,
        // whatever date was selected; PassFieldMapping::expirationDate uses the same rule.
        const bool employee = _selectedPlan && _selectedPlan->type() == MembershipType::employee;
        const QDateTime expiration =
            employee ? CalendarDate::localMidnight(
                           QDate(DateFormatter::now().toLocalTime().date().year() + 100, 1, 1))
                     : *_selectedExpirationDate;
        qDebug().noquote() << "Renewing pass:" << passId;
        qDebug().noquote() << "Plan:"
                           << (_selectedPlan ? _selectedPlan->name() + QStringLiteral(" (") +
                                                   membershipTypeText(_selectedPlan->type()) +
                                                   QLatin1Char(')')
                                             : QStringLiteral("None"));
        qDebug().noquote() << "Selected expiration date:"
                           << IsoDateTime::localText(*_selectedExpirationDate)
                           << "sent date:" << IsoDateTime::localText(expiration);
        qDebug().noquote() << "Custom fields:"
                           << QString::fromUtf8(
                                  QJsonDocument(QJsonObject::fromVariantMap(customFields))
                                      .toJson(QJsonDocument::Compact));

        // Without a given account, the signed-in account's user data from AppProviders is used.
        PassApiAccount *account =
            _account ? _account
                     : static_cast<PassApiAccount *>(AppProviders::instance()->userData());
        auto renewing = CardScanningService::renewPassWithCustomFields(*account, customFields,
                                                                       passId, expiration);
        const bool renewed = co_await std::move(renewing);
        if (!self)
            co_return;
        // A false result becomes an exception, so it takes the same error path as a thrown
        // failure.
        if (!renewed)
            throw AppException(QStringLiteral("Failed to renew pass"));
        // If the dialog has already closed, no bar is shown and onRenewed is not called.
        if (!isOpen())
            co_return;
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Success, Tr::tr("Success"),
                                      Tr::tr("Pass renewed successfully"), kBarDuration);
        // The callback is copied to a local before done(), and the copy is the one called.
        const std::function<void()> onRenewed = _onRenewed;
        done(QVariant());
        if (onRenewed)
            onRenewed();
        co_return;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    // A failure after the dialog was closed or destroyed shows nothing.
    if (!self || !isOpen())
        co_return;
    _isRenewing = false;
    setDismissible(true);
    _updateButtons();
    const AppLocalizations *l10n = AppLocalizations::of(this);
    // The localized message is used when AppLocalizations is found; otherwise the English text is
    // built here.
    const QString message = l10n ? l10n->failedToRenewPass(failure)
                                 : QStringLiteral("Failed to renew pass: ") + failure;
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"), message,
                                  kBarDuration);
}

void RenewPassDialog::_retranslate()
{
    setTitle(Tr::tr("Renew Pass"));
    _cancel->setText(Tr::tr("Cancel"));
    // While renewing, the busy label is translated instead of being replaced with the idle text.
    if (_isRenewing)
        _renew->setBusy(true, Tr::tr("Renewing"));
    else
        _renew->setText(Tr::tr("Renew Pass"));
}

void RenewPassDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    toolkit::ContentDialog::changeEvent(event);
}
