#pragma once

// What the member dialog tests share: the seeded demo business on a local backend (signed in as
// its owner), a pcscd of the test's own with the virtual reader (optional: the tests that need a
// connected reader skip without it), the application's providers with the reader manager
// reading as the main shell does, and a window with a localisation scope per test.

#include "seeded_desk.h"

#include "l10n/localization_provider.h"
#include "l10n/localization_scope.h"
#include "providers/app_providers.h"
#include "providers/reader_provider.h"
#include "toolkit/info_bar_host.h"
#include "utils/date_formatter.h"
#include "vpcd/pcscd_harness.h"
#include "vpcd/vpcd_bridge.h"
#include "wallet/virtual_tag.h"

#include <QTest>

#include <memory>

class MemberDialogsEnvironment
{
public:
    static MemberDialogsEnvironment &instance()
    {
        static MemberDialogsEnvironment environment;
        return environment;
    }

    bool start(QString *why)
    {
        if (!desk.start(why))
            return false;
        test_support::awaitTask(platform::Auth::instance()->initialize());
        providers = std::make_unique<AppProviders>(desk.auth(), desk.store());
        AppProviders::setInstance(providers.get());
        account = std::make_unique<FixedAccount>(desk.passApiKey());
        pcscd = std::make_unique<vpcd::PcscdHarness>();
        if (!pcscd->start(&pcscdWhy)) {
            pcscd.reset();
            return true;
        }
        bridge = std::make_unique<vpcd::VpcdBridge>(pcscd->port());
        // The shell's own handler: every payload that is not captured lands here.
        providers->cardReader()->startReading(
            [this](const QString &payload) { shellPayloads.append(payload); });
        return true;
    }

    void stop()
    {
        AppProviders::setInstance(nullptr);
        providers.reset();
        bridge.reset();
        pcscd.reset();
    }

    CardReaderProvider *reader() const { return providers->cardReader(); }

    // Whether the reader manager serves the virtual reader (waits for its first poll).
    bool readerConnected()
    {
        if (!pcscd)
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!reader()->isPcscConnected() && waited.elapsed() < 15000)
            QTest::qWait(20);
        return reader()->isPcscConnected();
    }

    // Puts a tag with uid (hexadecimal) on the reader; the manager delivers it within a poll.
    void tap(const QByteArray &uidHex)
    {
        bridge->insert(std::make_shared<virtual_wallet::VirtualTag>(QByteArray::fromHex(uidHex)));
    }
    void lift() { bridge->remove(); }

    std::unique_ptr<QWidget> window(const char *language = "en")
    {
        localization.setLocale(AppLocale(QString::fromLatin1(language)));
        auto window = std::make_unique<QWidget>();
        window->resize(900, 1000);
        new LocalizationScope(window.get(), &localization);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the test window was not exposed");
        return window;
    }

    static toolkit::InfoBar *lastBar(QWidget *window)
    {
        toolkit::InfoBarHost *host = toolkit::InfoBarHost::find(window);
        return host && !host->bars().isEmpty() ? host->bars().last() : nullptr;
    }

    SeededDesk desk;
    std::unique_ptr<AppProviders> providers;
    std::unique_ptr<FixedAccount> account;
    std::unique_ptr<vpcd::PcscdHarness> pcscd;
    QString pcscdWhy;
    std::unique_ptr<vpcd::VpcdBridge> bridge;
    LocalizationProvider localization;
    QStringList shellPayloads;
};

#define REQUIRE_READER()                                                                           \
    do {                                                                                           \
        if (!MemberDialogsEnvironment::instance().readerConnected())                               \
            QSKIP(qPrintable("no virtual reader: " +                                               \
                             MemberDialogsEnvironment::instance().pcscdWhy));                      \
    } while (false)

int runNfcScannerTests(int argc, char **argv);
int runAddMemberDialogTests(int argc, char **argv);
int runCreatePassDialogTests(int argc, char **argv);
int runFreezePassDialogTests(int argc, char **argv);
