// The signed-in shell at the desk, against the local backend: each read is judged, answered on
// the reader and shown in the one result dialog; a newer verdict replaces the dialog (and what
// was opened over it) but never the page or dialogs of others; an older verdict never covers a
// newer one; failures show the error bar without feedback; a hidden window still validates; the
// reader manager's notifications show the status bars.

#include "router_shell_fixture.h"

#include "log_lines.h"
#include "recording_process_runner.h"

#include "l10n/app_locale.h"
#include "models/app_exception.h"
#include "platform/preferences_store.h"
#include "providers/reader_provider.h"
#include "screens/members/dialogs/renew_pass_dialog.h"
#include "services/power_managment.h"
#include "services/usb_management.h"
#include "shell/main_shell.h"
#include "toolkit/completer.h"
#include "toolkit/content_dialog.h"
#include "toolkit/coro.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"
#include "widgets/scan_result_dialog.h"

#include <QTest>

using test_support::awaitTask;

namespace {

// Timeout in milliseconds for every QTRY_*_WITH_TIMEOUT wait here, since reads go through the
// local backend and their verdicts, scan events and bars arrive on later turns of the event loop.
constexpr int kTimeout = 20000;
// Prefix of the log line that answers a verdict on the reader; cases append "true" or "false" to
// count verdicts of one validity, or count the bare prefix to get every answered read.
const QString kBeep = QStringLiteral("playBeepForScanResult called with isPassValidInDb: ");

// Turns a completer into a scan task, so a case decides when each read's validation ends by
// completing the completer it kept.
QCoro::Task<PassValidationResult> resultOf(toolkit::Completer<PassValidationResult> completer)
{
    co_return co_await completer.wait();
}

// A scan that yields one turn and then throws, so the failure reaches the shell's read handler
// after validation has started, the way a failing backend call would.
QCoro::Task<PassValidationResult> failingScan(QString message)
{
    co_await toolkit::nextTurn();
    throw AppException(message);
    co_return PassValidationResult();
}

// Only validity, id and message are set; no scan event id is filled in, so nothing in the store
// backs a dialog built from this verdict.
PassValidationResult verdict(const QString &passId, bool valid)
{
    PassValidationResult result;
    result.isValid = valid;
    result.id = passId;
    result.message = QStringLiteral("The scanned pass is valid.");
    return result;
}

} // namespace

// Drives the real shell through RouterShellFixture: initTestCase starts the app and signs in once,
// and init and cleanup restore the locale and window, close dialogs, drop any scan override, close
// bars and reload cleared user data, so each case starts on the members page with nothing open.
class TestScanWiring : public QObject
{
    Q_OBJECT

    RouterShellFixture _f;

    // Null until the shell is shown, so the waits check it before use.
    MainShell *shell() const { return _f.shell(); }

    // The cast filters out every other content dialog under the root, such as a renew dialog or
    // one the shell did not open.
    QList<ScanResultDialog *> resultDialogs() const
    {
        QList<ScanResultDialog *> found;
        for (toolkit::ContentDialog *d : toolkit::ContentDialog::openDialogs(_f.root.get())) {
            if (auto *r = qobject_cast<ScanResultDialog *>(d))
                found.append(r);
        }
        return found;
    }

    // The one open result dialog's pass id; empty unless exactly one is open.
    QString shownPass() const
    {
        const QList<ScanResultDialog *> open = resultDialogs();
        // No open dialog or two or more open give an empty string, so a QTRY compare against a
        // pass id keeps failing while an old and a new result dialog overlap.
        return open.size() == 1 ? open.first()->result().id.value_or(QString()) : QString();
    }

    // Bars are found by their displayed title, so localized rows pass the title in the language
    // under test; null when no host exists yet or no bar matches.
    toolkit::InfoBar *bar(const QString &title) const
    {
        toolkit::InfoBarHost *host = toolkit::InfoBarHost::find(_f.root.get());
        if (!host)
            return nullptr;
        for (toolkit::InfoBar *b : host->bars()) {
            if (b->title() == title)
                return b;
        }
        return nullptr;
    }

    void read(const QString &payload)
    {
        // Uses the callback the shell registered on the reader provider, the same path a card read
        // takes; if none is set, QVERIFY fails the case and returns from read.
        const CardReaderProvider::CardReadCallback callback =
            _f.providers->cardReader()->onCardRead();
        QVERIFY(callback);
        callback(payload);
    }

    // Writes the pass in the store's typed-field form, owned by the fixture's owner and tied to
    // scan-template; its redemption value is the payload a read must carry to find it.
    void putPass(const std::string &id, const std::string &redemption)
    {
        const Json fields = {{"userId", {{"stringValue", _f.ownerUid}}},
                             {"memberId", {{"stringValue", "member-" + id}}},
                             {"templateId", {{"stringValue", "scan-template"}}},
                             {"passType", {{"stringValue", "physical"}}},
                             {"redemptionValue", {{"stringValue", redemption}}},
                             {"isValid", {{"booleanValue", true}}}};
        QCOMPARE(_f.store->put("passes/" + id, fields).status, 200);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The template and both passes exist before the app starts, so the first read already
        // finds them.
        QVERIFY(_f.start());
        QVERIFY(_f.putTemplate("scan-template", "Desk", ""));
        putPass("pass-one", "04A1B2C3D4E5F6");
        putPass("pass-two", "04F6E5D4C3B2A1");
        awaitTask(platform::PreferencesStore::instance().setBool(
            QStringLiteral("hasSelectedDefaultTemplate"), true));
        // The power settings are applied at each sign-in; here they stay off.
        awaitTask(platform::PreferencesStore::instance().setBool(
            QStringLiteral("preventSystemSleep"), false));
        awaitTask(platform::PreferencesStore::instance().setBool(QStringLiteral("preventUsbSleep"),
                                                                 false));
        awaitTask(platform::PreferencesStore::instance().setBool(
            QStringLiteral("showNotifications"), false));
        _f.startApp();
        awaitTask(platform::Auth::instance()->signInWithEmailAndPassword(
            QString::fromLatin1(BackendFixture::kEmail),
            QString::fromLatin1(BackendFixture::kPassword)));
        // The sign-in screen leads on by itself only after its own form's sign-in.
        _f.router->go(QStringLiteral("/members"));
        // Reads need the registered callback and a loaded user id, so both are awaited before any
        // case runs.
        QTRY_VERIFY_WITH_TIMEOUT(shell() && shell()->currentView() == MainShell::View::Main,
                                 kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(_f.userData()->effectiveUserId(), kTimeout);
    }

    void cleanupTestCase() { _f.stopApp(); }

    void init()
    {
        // Localized cases switch language, so each case is put back to English; sendPostedEvents
        // delivers the change before anything is read or shown.
        _f.localization.setLocale(AppLocale(QStringLiteral("en")));
        QCoreApplication::sendPostedEvents();
        // Shows the window again after hiddenWindowStillValidates hid it.
        _f.root->show();
    }

    void cleanup()
    {
        // Any dialog left open, the shell's or not, is rejected so the next case starts with none.
        for (toolkit::ContentDialog *d : toolkit::ContentDialog::openDialogs(nullptr))
            d->reject();
        // An empty scan function drops an override a case set, so later reads validate against the
        // backend again.
        if (MainShell *s = shell())
            s->setCardScan({});
        // The bars of a case go as their close buttons would take them.
        if (toolkit::InfoBarHost *host = toolkit::InfoBarHost::find(_f.root.get())) {
            for (toolkit::InfoBar *b : host->bars())
                Q_EMIT b->closeRequested();
            // Removal may happen on a later turn, hence the wait rather than a plain check.
            QTRY_VERIFY(host->bars().isEmpty());
        }
        // A case that cleared the user data leaves it loaded again for the next.
        if (_f.userData() && !_f.userData()->effectiveUserId())
            awaitTask(_f.userData()->loadUserData());
    }

    void twoPassesOneSecondApartLeaveTheSecondsDialog()
    {
        LogLines log;
        const QString page = _f.router->location();
        // This payload is pass-one's redemption value as put in initTestCase; the second read
        // below matches pass-two.
        read(QStringLiteral("04A1B2C3D4E5F6"));
        QTRY_COMPARE_WITH_TIMEOUT(shownPass(), QStringLiteral("pass-one"), kTimeout);
        QVERIFY(shell()->isDialogShowing());
        QTest::qWait(1000);
        read(QStringLiteral("04F6E5D4C3B2A1"));
        QTRY_COMPARE_WITH_TIMEOUT(shownPass(), QStringLiteral("pass-two"), kTimeout);
        // openDialogs counts every content dialog, so exactly one proves the first result dialog
        // was closed, not left under the second.
        QCOMPARE(toolkit::ContentDialog::openDialogs(_f.root.get()).size(), 1);
        QVERIFY(shell()->isDialogShowing());
        // The shell's own pointer follows the newest dialog.
        QCOMPARE(shell()->resultDialog(), resultDialogs().first());
        QCOMPARE(_f.router->location(), page);
        // Both reads were answered on the reader, valid.
        QTRY_COMPARE_WITH_TIMEOUT(log.count(kBeep + QStringLiteral("true")), 2, kTimeout);
        // Each judged read wrote its scan event.
        const std::string event =
            resultDialogs().first()->result().scanEventId.value_or(QString()).toStdString();
        // An empty id would build a collection path, so it is checked before the store lookup.
        QVERIFY(!event.empty());
        QCOMPARE(_f.store->get("scan_events/" + event).status, 200);

        // Closed by the user: the flag follows.
        resultDialogs().first()->_closeDialog();
        // The shell's flag drops when the dialog is closed from inside.
        QVERIFY(!shell()->isDialogShowing());
    }

    void readWhileRenewIsOpenOverTheResult()
    {
        const QString page = _f.router->location();
        // Unchanged history below means closing the renew and the first result neither pushed nor
        // popped a route.
        const int history = _f.router->historySize();
        read(QStringLiteral("04A1B2C3D4E5F6"));
        QTRY_COMPARE_WITH_TIMEOUT(shownPass(), QStringLiteral("pass-one"), kTimeout);
        ScanResultDialog *first = resultDialogs().first();
        toolkit::launch(first, first->_showRenewPassDialog());
        QTRY_VERIFY_WITH_TIMEOUT(
            qobject_cast<RenewPassDialog *>(toolkit::ContentDialog::topDialog(_f.root.get())),
            kTimeout);
        // Held by QPointer because the renew dialog may be deleted once closed; the later check
        // accepts it either deleted or closed.
        QPointer<toolkit::ContentDialog> renew = toolkit::ContentDialog::topDialog(_f.root.get());

        read(QStringLiteral("04F6E5D4C3B2A1"));
        QTRY_COMPARE_WITH_TIMEOUT(shownPass(), QStringLiteral("pass-two"), kTimeout);
        // The renew and the first result closed; one new dialog; the page stayed.
        QCOMPARE(toolkit::ContentDialog::openDialogs(_f.root.get()).size(), 1);
        QVERIFY(!renew || !renew->isOpen());
        QCOMPARE(_f.router->location(), page);
        QCOMPARE(_f.router->historySize(), history);
        QVERIFY(shell()->isDialogShowing());
    }

    // A dialog the shell did not open stays, and so does the page, when a read follows a result
    // dialog closed by a click outside.
    void readLeavesOtherDialogsAndThePage()
    {
        const QString page = _f.router->location();
        // Opened over the router's view directly, so the shell has no part in it.
        auto *other = new toolkit::ContentDialog;
        other->setTitle(QStringLiteral("Someone else's"));
        QPointer<toolkit::ContentDialog> guard(other);
        other->open(_f.router->view());

        read(QStringLiteral("04A1B2C3D4E5F6"));
        QTRY_COMPARE_WITH_TIMEOUT(shownPass(), QStringLiteral("pass-one"), kTimeout);
        resultDialogs().first()->reject(); // a click outside
        // A reject clears the shell's flag just as the close button does.
        QTRY_VERIFY(!shell()->isDialogShowing());

        read(QStringLiteral("04F6E5D4C3B2A1"));
        QTRY_COMPARE_WITH_TIMEOUT(shownPass(), QStringLiteral("pass-two"), kTimeout);
        QVERIFY(guard && guard->isOpen());
        // The other dialog is still first in the list, below the new result dialog.
        QCOMPARE(toolkit::ContentDialog::openDialogs(_f.root.get()).first(), guard.data());
        QCOMPARE(_f.router->location(), page);
    }

    // The first read's validation ends last: its verdict is answered on the reader but does not
    // cover the second read's dialog.
    void olderReadNeverReplacesANewerOnesDialog()
    {
        LogLines log;
        toolkit::Completer<PassValidationResult> slow, fast;
        // The override picks a completer by payload; the lambda and resultOf hold copies while the
        // case completes its own, so the copies must share one result.
        shell()->setCardScan([slow, fast](QPointer<QWidget>, QString payload) {
            return resultOf(payload == QLatin1String("slow") ? slow : fast);
        });
        read(QStringLiteral("slow"));
        // Both reads are pending before either verdict exists; the newer one finishes first.
        read(QStringLiteral("fast"));
        fast.complete(verdict(QStringLiteral("pass-two"), true));
        QTRY_COMPARE_WITH_TIMEOUT(shownPass(), QStringLiteral("pass-two"), kTimeout);
        // The older read now ends with an invalid verdict while the newer dialog is up.
        slow.complete(verdict(QStringLiteral("pass-one"), false));
        // One "false" answer proves the older verdict still reached the reader.
        QTRY_COMPARE_WITH_TIMEOUT(log.count(kBeep + QStringLiteral("false")), 1, kTimeout);
        // Lets any dialog the older verdict might open appear before the checks.
        QCoreApplication::processEvents();
        QCOMPARE(shownPass(), QStringLiteral("pass-two"));
        QCOMPARE(toolkit::ContentDialog::openDialogs(_f.root.get()).size(), 1);
        // One answer per read, two in all.
        QCOMPARE(log.count(kBeep), 2);
        QVERIFY(shell()->isDialogShowing());
    }

    void failedReadShowsTheErrorBarOnly_data()
    {
        QTest::addColumn<bool>("userDataLoaded");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // With userDataLoaded false the case clears the user data, so the shell's own read fails;
        // the title is localized but the message text is the same in both languages.
        QTest::newRow("before the user data") << false << "en"
                                              << "Error"
                                              << "Exception: User data not loaded";
        QTest::newRow("before the user data, Croatian") << false << "hr"
                                                        << "Greška"
                                                        << "Exception: User data not loaded";
        QTest::newRow("validation throws") << true << "en"
                                           << "Error"
                                           << "Exception: Validation broke";
    }

    void failedReadShowsTheErrorBarOnly()
    {
        QFETCH(bool, userDataLoaded);
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, message);
        _f.localization.setLocale(AppLocale(language));
        QCoreApplication::sendPostedEvents();
        // cleanup reloads the cleared user data for the next case.
        if (!userDataLoaded)
            _f.userData()->clear();
        else
            shell()->setCardScan([](QPointer<QWidget>, QString) {
                return failingScan(QStringLiteral("Validation broke"));
            });
        QVERIFY(shell());
        LogLines log;
        read(QStringLiteral("04A1B2C3D4E5F6"));
        QTRY_VERIFY_WITH_TIMEOUT(bar(title), kTimeout);
        QCOMPARE(bar(title)->message(), message);
        QCOMPARE(bar(title)->severity(), toolkit::InfoSeverity::Error);
        // The log line carries exactly the bar's message after its prefix.
        QVERIFY(log.has(QStringLiteral("=== MAIN: Error in _handleCardRead: ") + message));
        // No reader answer, no result dialog and no dialog flag: only the error bar.
        QVERIFY(!log.has(kBeep));
        QVERIFY(resultDialogs().isEmpty());
        QVERIFY(!shell()->isDialogShowing());
    }

    // A desk in the tray still judges its scans: the dialog waits for the window.
    void hiddenWindowStillValidates()
    {
        _f.root->hide();
        read(QStringLiteral("04F6E5D4C3B2A1"));
        // The dialog exists while the window is hidden, so the read was validated without waiting
        // for it to show.
        QTRY_VERIFY_WITH_TIMEOUT(shell()->resultDialog(), kTimeout);
        const PassValidationResult result = shell()->resultDialog()->result();
        QCOMPARE(result.id, QStringLiteral("pass-two"));
        QVERIFY(result.scanEventId);
        // The scan event is written even while the window is hidden.
        QCOMPARE(_f.store->get("scan_events/" + result.scanEventId->toStdString()).status, 200);
        _f.root->show();
        // Checked only after the window is shown again.
        QCOMPARE(shownPass(), QStringLiteral("pass-two"));
    }

    void readerNotificationShowsTheStatusBar_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << "en"
                            << "Reader Disconnected"
                            << "Please check your card reader connection";
        QTest::newRow("hr") << "hr"
                            << "Čitač odspojen"
                            << "Molimo provjerite vezu čitača kartica";
    }

    // No reader is served here: every notification, even one that changes nothing visible,
    // shows the disconnected bar.
    void readerNotificationShowsTheStatusBar()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, message);
        _f.localization.setLocale(AppLocale(language));
        QCoreApplication::sendPostedEvents();
        CardReaderProvider *reader = _f.providers->cardReader();
        // Neither PC/SC nor serial is connected, so any notification resolves to the disconnected
        // state.
        QVERIFY(!reader->isPcscConnected() && !reader->isSerialConnected());
        // Clearing the preferred device is enough to make the manager notify.
        awaitTask(reader->setPreferredDevice(std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(bar(title), kTimeout);
        QCOMPARE(bar(title)->message(), message);
        QCOMPARE(bar(title)->severity(), toolkit::InfoSeverity::Error);
        // The bar goes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!bar(title), kTimeout);
    }

    void powerPreferencesApplyAtEachShell_data()
    {
        QTest::addColumn<QVariant>("systemSleep");
        QTest::addColumn<QVariant>("usbSleep");
        QTest::addColumn<QString>("refusedScript"); // a part of the one script that fails
        QTest::addColumn<QStringList>("scripts");
        QTest::addColumn<QString>("printed");
        // Three registry paths are used, so kRegistryPaths must hold at least three; the full list
        // runs the sleep script, those three registry scripts, then the USB script, in that order.
        const QStringList paths = UsbPowerManagementService::kRegistryPaths;
        const QStringList both{PowerManagementService::kSleepOffScript,
                               UsbPowerManagementService::registryScript(paths.at(0)),
                               UsbPowerManagementService::registryScript(paths.at(1)),
                               UsbPowerManagementService::registryScript(paths.at(2)),
                               UsbPowerManagementService::kUsbOffScript};
        // An invalid QVariant removes the key, and an absent preference counts as on, so both
        // groups run.
        QTest::newRow("absent: both run") << QVariant() << QVariant() << QString() << both
                                          << "System sleep prevention: true, USB sleep "
                                             "prevention: true";
        QTest::newRow("sleep only") << QVariant(true) << QVariant(false) << QString()
                                    << QStringList{PowerManagementService::kSleepOffScript}
                                    << "System sleep prevention: true, USB sleep prevention: "
                                       "false";
        QTest::newRow("both off: nothing runs")
            << QVariant(false) << QVariant(false) << QString() << QStringList()
            << "System sleep prevention: false, USB sleep prevention: false";
        // The runner answers exit code 1 and "Access denied" to the script containing "Sleep
        // disabled", and the log must report an error, not a success.
        QTest::newRow("sleep refused: an error, not a success")
            << QVariant(true) << QVariant(false) << QStringLiteral("Sleep disabled")
            << QStringList{PowerManagementService::kSleepOffScript}
            << "Error applying system sleep prevention: the system did not take the power "
               "request";
        QTest::newRow("USB scheme refused: an error, not a success")
            << QVariant(false) << QVariant(true)
            << QStringLiteral("USB Selective Suspend disabled") << QStringList(both.mid(1))
            << "Error applying USB sleep prevention: USB selective suspend was not disabled";
    }

    // A new run with the sign-in kept: its shell applies the preferences without waiting.
    void powerPreferencesApplyAtEachShell()
    {
        QFETCH(QVariant, systemSleep);
        QFETCH(QVariant, usbSleep);
        QFETCH(QString, refusedScript);
        QFETCH(QStringList, scripts);
        QFETCH(QString, printed);
        platform::PreferencesStore &preferences = platform::PreferencesStore::instance();
        // Each key is set when its row value is valid and removed when not, so "absent" really
        // leaves it unset.
        for (const auto &[key, value] : {std::pair{"preventSystemSleep", systemSleep},
                                         std::pair{"preventUsbSleep", usbSleep}}) {
            if (value.isValid())
                awaitTask(preferences.setBool(QString::fromLatin1(key), value.toBool()));
            else
                awaitTask(preferences.remove(QString::fromLatin1(key)));
        }
        RecordingProcessRunner runner;
        // Only a script containing refusedScript gets the failing outcome.
        if (!refusedScript.isEmpty())
            runner.answer(refusedScript,
                          platform::ProcessOutcome{1, QString(), QStringLiteral("Access denied")});
        // Installed before startApp so the new shell's power services run through it, and removed
        // after the log line so no pointer to this stack object stays installed.
        platform::ProcessRunner::setInstance(&runner);
        // The PowerShell facility matches the loop below, which expects every call to run
        // "powershell".
        PowerManagementService::resetForTesting(PowerManagementService::Facility::PowerShell);
        LogLines log;
        // Starting again keeps the earlier sign-in, so the shell applies the preferences without a
        // new sign-in.
        _f.startApp();
        QTRY_VERIFY_WITH_TIMEOUT(shell(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            log.has(QStringLiteral("Power management preferences initialized: ")), kTimeout);
        platform::ProcessRunner::setInstance(nullptr);
        // On failure the whole log is printed.
        QVERIFY2(log.all().contains(printed), qPrintable(log.all()));
        // Success is expected only when the preference is absent or true and its script was not
        // refused; for "sleep refused", true and a refused "Sleep disabled" give false.
        QCOMPARE(log.has(QStringLiteral("Successfully applied system sleep prevention")),
                 (!systemSleep.isValid() || systemSleep.toBool()) &&
                     refusedScript != QLatin1String("Sleep disabled"));
        QCOMPARE(log.has(QStringLiteral("Successfully applied USB sleep prevention")),
                 (!usbSleep.isValid() || usbSleep.toBool()) &&
                     refusedScript != QLatin1String("USB Selective Suspend disabled"));
        // Compares scripts and their order, so an extra or reordered script fails the row.
        QCOMPARE(runner.scripts(), scripts);
        for (const RecordingProcessRunner::Call &call : std::as_const(runner.calls))
            QCOMPARE(call.program, QStringLiteral("powershell"));
        // Each row waits for the main view so the next row starts from a signed-in shell.
        QTRY_VERIFY_WITH_TIMEOUT(shell() && shell()->currentView() == MainShell::View::Main,
                                 kTimeout);
    }
};

QTEST_MAIN(TestScanWiring)
#include "tst_scan_wiring.moc"
