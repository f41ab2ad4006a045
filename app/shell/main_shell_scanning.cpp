// The shell's desk hooks: the card handler that judges every payload the reader delivers and
// shows its verdict, the reader status bars, and the power settings applied at each sign-in.

#include "shell/main_shell.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "platform/preferences_store.h"
#include "providers/app_providers.h"
#include "providers/reader_provider.h"
#include "services/card_scanning.h"
#include "services/pass_api_request.h"
#include "services/power_managment.h"
#include "services/usb_management.h"
#include "toolkit/content_dialog.h"
#include "toolkit/coro.h"
#include "toolkit/router.h"
#include "utils/safe_ui_helpers.h"
#include "widgets/scan_result_dialog.h"

#include <QDebug>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kReaderStatusDuration = 3s;

} // namespace

void MainShell::_initializePowerManagementPreferences()
{
    toolkit::launch(this, _applyPowerManagementPreferences());
}

QCoro::Task<> MainShell::_applyPowerManagementPreferences()
{
    // Runs on its own: nothing of the shell is touched, so the shell may go meanwhile.
    try {
        platform::PreferencesStore &preferences = platform::PreferencesStore::instance();
        const bool preventSystemSleep =
            preferences.getBool(QStringLiteral("preventSystemSleep")).value_or(true);
        const bool preventUsbSleep =
            preferences.getBool(QStringLiteral("preventUsbSleep")).value_or(true);
        // A setting that is off switches nothing back on here.
        if (preventSystemSleep) {
            try {
                auto preventing = PowerManagementService::preventSleep();
                // preventSleep() reports its failures as false: that is no success.
                if (!co_await std::move(preventing))
                    throw std::runtime_error("the system did not take the power request");
                qInfo().noquote() << "Successfully applied system sleep prevention";
            } catch (const std::exception &e) {
                qWarning().noquote()
                    << "Error applying system sleep prevention: " + PassApiRequest::failureText(e);
            }
        }
        if (preventUsbSleep) {
            try {
                auto disabling = UsbPowerManagementService::disableUsbSelectiveSuspend();
                if (!co_await std::move(disabling))
                    throw std::runtime_error("USB selective suspend was not disabled");
                qInfo().noquote() << "Successfully applied USB sleep prevention";
            } catch (const std::exception &e) {
                qWarning().noquote()
                    << "Error applying USB sleep prevention: " + PassApiRequest::failureText(e);
            }
        }
        qInfo().noquote().nospace()
            << "Power management preferences initialized: System sleep prevention: "
            << (preventSystemSleep ? "true" : "false")
            << ", USB sleep prevention: " << (preventUsbSleep ? "true" : "false");
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error initializing power management preferences: " +
                                    PassApiRequest::failureText(e);
    }
}

void MainShell::_handleCardRead(const QString &payload)
{
    // "Shown" is the shell being mounted in the router, not the window being visible: a desk
    // minimised to the tray still validates its scans.
    if (!_isMounted()) {
        qDebug().noquote() << "=== MAIN: Shell not shown, skipping card read processing ===";
        return;
    }
    if (_router->location() == QLatin1String("/login")) {
        qDebug().noquote() << "=== MAIN: On login screen, skipping card read processing ===";
        return;
    }
    toolkit::launch(this, _validateCardRead(payload, ++_readsArrived));
}

QCoro::Task<> MainShell::_validateCardRead(QString payload, quint64 read)
{
    QPointer<MainShell> self(this);
    // The payload is an entry credential (a pass value or a tag UID): only its length is logged.
    qInfo().noquote().nospace() << "=== MAIN: Starting card validation for payload: <"
                                << payload.size() << " characters> ===";
    QString failure;
    try {
        const CardScan scan = _cardScan;
        QCoro::Task<PassValidationResult> scanning =
            scan ? scan(QPointer<QWidget>(this), std::move(payload))
                 : CardScanningService::handleCardScan(QPointer<QWidget>(this), std::move(payload));
        const PassValidationResult result = co_await std::move(scanning);

        // Every judged read gets its feedback, whether or not its dialog is still shown; the
        // beep does not hold up the dialog.
        if (AppProviders *providers = AppProviders::instance()) {
            if (CardReaderProvider *reader = providers->cardReader())
                toolkit::launch(reader, reader->playBeepForScanResult(result.isValid));
        }
        if (!self || !self->_isMounted()) {
            qDebug().noquote() << "=== MAIN: Shell gone after validation, no dialog ===";
            co_return;
        }
        self->_showScanResult(result, read);
        co_return;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    qWarning().noquote() << "=== MAIN: Error in _handleCardRead: " + failure + " ===";
    if (self && self->_isMounted()) {
        SafeUIHelpers::safeDisplayInfoBar(self, failure, toolkit::InfoSeverity::Error,
                                          Tr::tr("Error"));
    }
}

void MainShell::_showScanResult(const PassValidationResult &result, quint64 read)
{
    if (read < _readShown) {
        qInfo().noquote() << "=== MAIN: A newer scan's result is shown; not replacing it ===";
        return;
    }
    _closeResultDialog();
    _readShown = read;
    _isDialogShowing = false;

    QPointer<MainShell> self(this);
    // Only the dialog of the newest read speaks for the flag: a replaced dialog closing late
    // changes nothing.
    auto onDialogStateChange = [self, read](bool showing) {
        if (self && !self->_isDisposed && self->_readShown == read)
            self->_isDialogShowing = showing;
    };
    try {
        auto *dialog = new ScanResultDialog(result, onDialogStateChange);
        dialog->setObjectName(QStringLiteral("scanResultDialog"));
        connect(dialog, &toolkit::ContentDialog::finished, this, [this, read] {
            if (!_isDisposed && _readShown == read)
                _isDialogShowing = false;
        });
        _resultDialog = dialog;
        _isDialogShowing = true;
        dialog->open(this);
        qInfo().noquote() << "=== MAIN: Scan result dialog shown: " + dialog->titleText() + " ===";
    } catch (const std::exception &e) {
        qWarning().noquote() << "=== MAIN: Error immediately during showDialog call: " +
                                    PassApiRequest::failureText(e);
        if (!_isDisposed)
            _isDialogShowing = false;
    }
}

void MainShell::_closeResultDialog()
{
    // Only the shell's own result dialog and what was opened over it (a renew, unfreeze or
    // check-out dialog) close; a dialog under it, or the page, is left alone.
    QPointer<ScanResultDialog> dialog = _resultDialog;
    if (!dialog || !dialog->isOpen())
        return;
    const QList<toolkit::ContentDialog *> open =
        toolkit::ContentDialog::openDialogs(dialog->window());
    const qsizetype index = open.indexOf(dialog.data());
    QList<QPointer<toolkit::ContentDialog>> above;
    for (qsizetype i = open.size() - 1; i > index && index >= 0; --i)
        above.append(open.at(i));
    for (const QPointer<toolkit::ContentDialog> &d : std::as_const(above)) {
        if (d)
            d->reject();
    }
    if (dialog)
        dialog->_closeDialog();
}

void MainShell::_onReaderStatusChanged()
{
    if (!_isMounted())
        return;
    QPointer<MainShell> self(this);
    toolkit::microtask(this, [self] {
        if (self)
            self->_showReaderStatus();
    });
}

void MainShell::_showReaderStatus()
{
    if (!_isMounted() || !AppLocalizations::of(this))
        return;
    try {
        const CardReaderProvider *reader = _cardReader;
        if (!reader || (!reader->isSerialConnected() && !reader->isPcscConnected())) {
            SafeUIHelpers::safeDisplayInfoBar(
                this, Tr::tr("Please check your card reader connection"),
                toolkit::InfoSeverity::Error, Tr::tr("Reader Disconnected"), kReaderStatusDuration);
            return;
        }
        SafeUIHelpers::safeDisplayInfoBar(
            this, Tr::tr("%1 is ready to use").arg(reader->readerName()),
            toolkit::InfoSeverity::Success, Tr::tr("Reader Connected"), kReaderStatusDuration);
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error showing reader status notification: " +
                                    PassApiRequest::failureText(e);
    }
}
