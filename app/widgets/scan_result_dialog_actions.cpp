// The actions of the scan result dialog: open the member, renew, unfreeze, check in and out.

#include "widgets/scan_result_dialog.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "models/app_exception.h"
#include "models/error_text.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "screens/members/dialogs/renew_pass_dialog.h"
#include "services/pass_api_account.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/route_outlet.h"
#include "toolkit/router.h"
#include "utils/iso_date_time.h"
#include "widgets/app_style.h"
#include "widgets/employee_checkout_dialog.h"
#include "widgets/scan_detail_formatter.h"

#include <QDebug>

#include <chrono>

namespace {

using AppStyle::kBarDuration;

// The router that shows window's pages, or null.
toolkit::Router *routerOf(QWidget *window)
{
    // Returns the router of the first RouteOutlet under the window that has one; a null window, or
    // a window whose outlets all lack a router, gives null.
    if (!window)
        return nullptr;
    for (toolkit::RouteOutlet *outlet : window->findChildren<toolkit::RouteOutlet *>()) {
        if (outlet->router())
            return outlet->router();
    }
    return nullptr;
}

} // namespace

void ScanResultDialog::_closeDialog()
{
    // A second call, such as from an action that finishes after the dialog was already closed,
    // returns here, so onDialogStateChange(false) fires at most once per opening.
    if (!isOpen())
        return;
    // The callback is copied to a local before done(), so it is called without reading the
    // dialog's members afterwards.
    const std::function<void(bool)> onChange = _onDialogStateChange;
    done(QVariant());
    if (onChange)
        onChange(false);
}

void ScanResultDialog::_bar(bool success, const QString &title, const QString &message)
{
    // Over the window, so that a bar shown just before the dialog closes stays.
    toolkit::InfoBarHost::display(
        window(), success ? toolkit::InfoSeverity::Success : toolkit::InfoSeverity::Error, title,
        message, kBarDuration);
}

PassApiAccount *ScanResultDialog::_account() const
{
    // An account given in Services wins. Otherwise the process's user data is used, and the result
    // is null when there is no AppProviders instance.
    if (_services.account)
        return _services.account;
    AppProviders *providers = AppProviders::instance();
    return providers ? static_cast<PassApiAccount *>(providers->userData()) : nullptr;
}

QString ScanResultDialog::_employeeName() const
{
    // Takes the first row whose label contains "name" in any case (so "Member Name" matches) or
    // whose fieldKey is "name". A row that matches but has a missing or null value still gives the
    // translated "Employee".
    for (const QVariantMap &row : _displayDetails) {
        if (row.value(QStringLiteral("label"))
                .toString()
                .toLower()
                .contains(QLatin1String("name")) ||
            row.value(QStringLiteral("fieldKey")).toString() == QLatin1String("name")) {
            const QVariant value = row.value(QStringLiteral("value"));
            return value.isValid() && !value.isNull() ? value.toString() : Tr::tr("Employee");
        }
    }
    return Tr::tr("Employee");
}

void ScanResultDialog::_onAction()
{
    // The one action button means three things. On an employee scan it checks out when a session
    // is active and checks in otherwise; on a frozen pass it unfreezes; on any other pass it
    // renews.
    if (_isEmployeeScan) {
        toolkit::launch(this, _hasActiveEmployeeSession ? _handleEmployeeCheckOut()
                                                        : _handleEmployeeCheckIn());
    } else if (_isPassFrozen()) {
        toolkit::launch(this, _showUnfreezePassDialog());
    } else {
        toolkit::launch(this, _showRenewPassDialog());
    }
}

void ScanResultDialog::_viewMemberDetails()
{
    // A missing or blank id shows an error bar and leaves the dialog open.
    if (!_memberId || _memberId->trimmed().isEmpty()) {
        _bar(false, Tr::tr("Member Error"),
             Tr::tr("Cannot view member details: Member ID is missing."));
        return;
    }
    const QString location = QStringLiteral("/members/") + *_memberId;
    // The window is held in a QPointer before closing, because it is the context the deferred
    // navigation runs in.
    QPointer<QWidget> context(window());
    _closeDialog();
    if (!context)
        return;
    // The push waits for a microtask so that it happens after the dialog has closed. Without a
    // router, only a warning is logged and no page opens.
    toolkit::microtask(context, [context, location] {
        if (toolkit::Router *router = routerOf(context))
            router->push(location);
        else
            qWarning().noquote() << "ScanResultDialog: No router to show" << location;
    });
}

QVariantMap ScanResultDialog::_renewPassMap() const
{
    // Absent ids become null QVariants rather than empty strings.
    QVariantMap pass{
        {QStringLiteral("id"), _result.id ? QVariant(*_result.id) : QVariant()},
        {QStringLiteral("memberId"), _result.memberId ? QVariant(*_result.memberId) : QVariant()},
        {QStringLiteral("isValid"), _result.isValid}};
    const QString custom = QStringLiteral("customFields");
    const auto setIn = [&pass](const QString &map, const QString &key, const QVariant &value) {
        QVariantMap fields = pass.value(map).toMap();
        fields.insert(key, value);
        pass.insert(map, fields);
    };
    for (const QVariantMap &row : _displayDetails) {
        const QString key = row.value(QStringLiteral("fieldKey")).toString();
        // The timestamp, in milliseconds since the epoch, is written as local ISO text into both
        // customFields and templateFields.
        if (key == QLatin1String("validUntil") && row.contains(QStringLiteral("timestamp"))) {
            const QString iso = IsoDateTime::localText(QDateTime::fromMSecsSinceEpoch(
                row.value(QStringLiteral("timestamp")).toLongLong()));
            setIn(custom, QStringLiteral("validUntil"), iso);
            setIn(QStringLiteral("templateFields"), QStringLiteral("validUntil"), iso);
        } else if (key == QLatin1String("membershipArrivals")) {
            // customFields exists after an arrivals row even when its value cannot be split.
            if (!pass.contains(custom))
                pass.insert(custom, QVariantMap());
            // A value such as "3 / 10" gives arrivals "3" and max arrivals "10". Any other shape,
            // such as "3/10" without spaces, sets neither.
            const QStringList parts = row.value(QStringLiteral("value")).toString().split(" / ");
            if (parts.size() == 2) {
                setIn(custom, QStringLiteral("membershipArrivals"), parts[0]);
                setIn(custom, QStringLiteral("membershipMaxArrivals"), parts[1]);
            }
        }
    }
    // This uses the same match as _employeeName, but without a fallback: memberName is left out
    // when no row matches, and a null value is kept as it is.
    for (const QVariantMap &row : _displayDetails) {
        if (row.value(QStringLiteral("label"))
                .toString()
                .toLower()
                .contains(QLatin1String("name")) ||
            row.value(QStringLiteral("fieldKey")).toString() == QLatin1String("name")) {
            pass.insert(QStringLiteral("memberName"), row.value(QStringLiteral("value")));
            break;
        }
    }
    return pass;
}

QCoro::Task<> ScanResultDialog::_showRenewPassDialog()
{
    // Without a pass id no dialog opens, only an error bar.
    if (!_result.id || _result.id->isEmpty()) {
        _bar(false, Tr::tr("Error"), Tr::tr("Pass ID is missing. Cannot renew this pass."));
        co_return;
    }
    QPointer<ScanResultDialog> self(this);
    auto *dialog = new RenewPassDialog(
        _renewPassMap(),
        [self] {
            // The renewal may finish after the scan dialog has gone or closed; then nothing
            // happens.
            if (!self || !self->isOpen())
                return;
            const QString title = Tr::tr("Success");
            const QString message = Tr::tr("Pass renewed successfully");
            // The window is captured before closing, so the success bar is shown over it once this
            // dialog has closed.
            QPointer<QWidget> window(self->window());
            self->_closeDialog();
            if (window)
                toolkit::InfoBarHost::display(window, toolkit::InfoSeverity::Success, title,
                                              message, kBarDuration);
        },
        _services.account);
    auto waiting = dialog->exec(this);
    co_await std::move(waiting);
}

QCoro::Task<> ScanResultDialog::_showUnfreezePassDialog()
{
    if (!_result.id || _result.id->isEmpty()) {
        _bar(false, Tr::tr("Error"), QStringLiteral("Pass ID not available"));
        co_return;
    }
    QPointer<ScanResultDialog> self(this);
    auto *confirm = new toolkit::ContentDialog();
    confirm->setMaximumDialogWidth(368);
    confirm->setTitle(Tr::tr("Unfreeze Pass"));
    confirm->setContentText(Tr::tr("Are you sure you want to unfreeze this pass? The remaining "
                                   "freeze time will be deducted from the expiration date."));
    confirm->addButton(Tr::tr("Cancel"), false);
    confirm->addButton(Tr::tr("Unfreeze"), true, toolkit::ButtonStyle::Accent);
    auto asking = confirm->exec(this);
    const QVariant answer = co_await std::move(asking);
    // Cancel, or dismissing the confirmation, gives an answer that is not true. The unfreeze also
    // stops if the scan dialog was destroyed or closed while the confirmation was up.
    if (!self || !isOpen() || !answer.toBool())
        co_return;
    auto unfreezing = _unfreezePass();
    co_await std::move(unfreezing);
}

QCoro::Task<> ScanResultDialog::_unfreezePass()
{
    QPointer<ScanResultDialog> self(this);
    // Buttons are disabled before the request, so the action cannot be started twice while it
    // runs.
    _isProcessing = true;
    _updateButtons();
    QString failure;
    try {
        PassApiAccount *account = _account();
        // A missing account is turned into an ordinary failure, so it reaches the same error bar
        // as a failed request.
        if (!account)
            throw AppException(QStringLiteral("User data not loaded"));
        // The pass id is dereferenced without a check because _showUnfreezePassDialog only gets
        // here with a non-empty id.
        auto unfreezing = _services.freezing.unfreezePass(*account, *_result.id);
        co_await std::move(unfreezing);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // After the await the dialog may have closed; then no state or bar is touched.
    if (!self || !isOpen())
        co_return;
    if (failure.isEmpty()) {
        _bar(true, Tr::tr("Success"), Tr::tr("Pass unfrozen successfully"));
        _closeDialog();
        co_return;
    }
    // The busy state is cleared only on failure. On success the dialog closes, so the buttons are
    // never restored.
    _isProcessing = false;
    _updateButtons();
    _bar(false, Tr::tr("Error"),
         Tr::tr("Failed to unfreeze pass") + QStringLiteral(": ") + failure);
}

QCoro::Task<std::optional<QString>>
ScanResultDialog::_employeeStep(std::function<QCoro::Task<>()> step)
{
    QPointer<ScanResultDialog> self(this);
    // Sets the busy state and refreshes the buttons. On return the flag is cleared but the buttons
    // are not redrawn, so each caller calls _updateButtons itself.
    _isEmployeeProcessing = true;
    _updateButtons();
    QString failure;
    try {
        auto running = step();
        co_await std::move(running);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self || !isOpen())
        co_return std::nullopt;
    _isEmployeeProcessing = false;
    co_return failure;
}

QCoro::Task<> ScanResultDialog::_handleEmployeeCheckIn()
{
    // The check-in does nothing when there is no member id or while a check-in or check-out is
    // already running.
    if (!_result.memberId || _isEmployeeProcessing)
        co_return;
    QPointer<ScanResultDialog> self(this);
    const QString memberId = *_result.memberId;
    auto stepping = _employeeStep([this, memberId] {
        // Locations are looked up when the step runs: the given provider first, then the process's
        // own.
        LocationsProvider *locations = _services.locations;
        if (!locations && AppProviders::instance())
            locations = AppProviders::instance()->locations();
        return _services.employees.recordMemberEmployeeCheckin(locations, memberId);
    });
    const std::optional<QString> failure = co_await std::move(stepping);
    // nullopt means the dialog closed during the request, so nothing is shown.
    if (!self || !failure)
        co_return;
    // The session flag changes only on success, so after a failure the button still offers
    // check-in.
    if (failure->isEmpty())
        _hasActiveEmployeeSession = true;
    _updateButtons();
    if (failure->isEmpty())
        _bar(true, Tr::tr("Employee Check-in"), Tr::tr("Successfully checked in as employee"));
    else
        _bar(false, Tr::tr("Error"),
             Tr::tr("Failed to check in") + QStringLiteral(": ") + *failure);
}

QCoro::Task<> ScanResultDialog::_handleEmployeeCheckOut()
{
    if (!_result.memberId || _isEmployeeProcessing)
        co_return;
    QPointer<ScanResultDialog> self(this);
    // The checkout dialog's answer is invalid when it was dismissed. Otherwise its bool selects
    // the all-tasks-completed checkout.
    auto asking = (new EmployeeCheckoutDialog(_employeeName()))->exec(this);
    const QVariant answer = co_await std::move(asking);
    if (!self || !isOpen() || !answer.isValid())
        co_return;
    const bool allTasks = answer.toBool();
    const QString memberId = *_result.memberId;
    auto stepping = _employeeStep([this, memberId, allTasks] {
        return _services.employees.recordMemberEmployeeCheckout(memberId, allTasks);
    });
    const std::optional<QString> result = co_await std::move(stepping);
    if (!self || !result)
        co_return;
    const QString failure = *result;
    if (failure.isEmpty())
        _hasActiveEmployeeSession = false;
    _updateButtons();
    // After the next frame, as the check-out's own dialog has just gone.
    toolkit::microtask(this, [this, failure, allTasks] {
        // The dialog may have closed before the deferred call runs.
        if (!isOpen())
            return;
        if (failure.isEmpty())
            _bar(true, Tr::tr("Employee Check-out"),
                 allTasks ? Tr::tr("Successfully checked out with all tasks completed")
                          : Tr::tr("Successfully checked out as employee"));
        else
            _bar(false, Tr::tr("Error"),
                 Tr::tr("Failed to check out") + QStringLiteral(": ") + failure);
    });
}
