// The templates page, the default-template picker and the template dashboard against the real
// devserver: the user-data gate, the grid, the previews, the default, the web pages (a host-side
// stand-in for the URL launcher records what is opened) and the permission retries.

#include "router_shell_fixture.h"

#include "engine/client/method_channel.h"
#include "engine/kivora_engine.h"
#include "l10n/app_locale.h"
#include "platform/preferences_store.h"
#include "platform/url_launcher.h"
#include "providers/app_providers.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "screens/login/login_screen.h"
#include "screens/login/sign_in_form.h"
#include "screens/templates/template_card.h"
#include "screens/templates/template_display.h"
#include "screens/templates/template_grid.h"
#include "screens/templates/template_picker_screen.h"
#include "screens/templates/template_screen.h"
#include "screens/templates/templates_screen.h"
#include "screens/templates/user_data_gate.h"
#include "services/default_template_service.h"
#include "services/pass_api_request.h"
#include "toolkit/badge.h"
#include "toolkit/button.h"
#include "toolkit/content_dialog.h"
#include "toolkit/empty_state.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/page_header.h"
#include "toolkit/responsive_grid_layout.h"
#include "toolkit/text_box.h"
#include "toolkit/url_image.h"

#include <QLabel>
#include <QTest>

using test_support::awaitTask;

namespace {

// Tests the templates page, the default-template picker and a template's dashboard end to end
// against the devserver the fixture starts, plus two pure helpers of TemplateDisplay; every wait
// is bounded by kTimeout, 20 s. initTestCase seeds four templates whose layouts hold an icon and a
// logo, only a logo, malformed JSON and nothing, and answers the url_launcher channel itself,
// recording each launched address in _opened and replying with _launchSucceeds. init and cleanup
// restart the app for every slot with cleared preferences and English, and cleanup also lifts the
// query fault and signs out. countRefreshes turns provider loading edges into the count the retry
// tests check.
constexpr int kTimeout = 20000;

// Holds both an icon and a logo preview; the "icon before logo" row expects the icon address to
// win.
const std::string kIconPass = "{\"icon\": {\"preview\": \"https://img.example.com/icon.png\"}, "
                              "\"logo\": {\"preview\": \"https://img.example.com/logo.png\"}}";
// Only a logo, which then becomes the preview address.
const std::string kLogoPass = "{\"logo\": {\"preview\": \"https://img.example.com/logo.png\"}}";

} // namespace

class TestTemplatesScreens : public QObject
{
    Q_OBJECT

    RouterShellFixture _f;
    // Addresses the app asked to launch, in order; cleared in init so each slot sees only its own.
    QStringList _opened;
    // Sent back as the result of every launcher call; false makes the app report a failed launch,
    // as webPlatformDialog checks.
    bool _launchSucceeds = true;
    // Counts false-to-true loading transitions only: the sequence false, true, true, false, true
    // counts 2, because _wasLoading keeps repeated notifications during one load from counting
    // again.
    int _refreshes = 0;
    bool _wasLoading = false;

    template <typename Screen>
    Screen *page() const
    {
        // Null before startApp has made a router or while another page type is current, so callers
        // can use it directly in wait conditions.
        return _f.router ? qobject_cast<Screen *>(_f.router->currentPage()) : nullptr;
    }

    TemplatesProvider *templates() const { return _f.providers->templates(); }

    // Counts the template loads started (each turns the provider to loading).
    void countRefreshes()
    {
        _refreshes = 0;
        // Starts from the current state, so a load already running when counting begins is not
        // counted.
        _wasLoading = templates()->isLoading();
        templates()->addListener(
            [this] {
                const bool loading = templates()->isLoading();
                if (loading && !_wasLoading)
                    ++_refreshes;
                _wasLoading = loading;
            },
            _f.root.get());
    }

    void signIn()
    {
        QTRY_VERIFY_WITH_TIMEOUT(page<LoginScreen>(), kTimeout);
        SignInForm *form = page<LoginScreen>()->signInForm();
        form->emailBox()->setText(QString::fromLatin1(BackendFixture::kEmail));
        form->passwordBox()->setText(QString::fromLatin1(BackendFixture::kPassword));
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        // Waits only for the signed-in state; each caller then waits for the page it needs.
        QTRY_VERIFY_WITH_TIMEOUT(_f.signedIn(), kTimeout);
    }

    // Signed in on a desk without a default: the login goes on to the picker.
    TemplatePickerScreen *openPicker()
    {
        signIn();
        // Returns null on timeout so the caller's QVERIFY fails at the call site.
        if (!QTest::qWaitFor([this] { return page<TemplatePickerScreen>() != nullptr; }, kTimeout))
            return nullptr;
        return page<TemplatePickerScreen>();
    }

    TemplatesScreen *openTemplates()
    {
        signIn();
        // Waits for the router to leave /login, so the go below comes after sign-in's own
        // navigation.
        if (!QTest::qWaitFor(
                [this] { return _f.router->location() != QLatin1String("/login"); }, kTimeout))
            return nullptr;
        _f.router->go(QStringLiteral("/templates"));
        // The shell shows its own view until the user data is there.
        if (!QTest::qWaitFor([this] { return page<TemplatesScreen>() &&
                                             page<TemplatesScreen>()->isVisible(); },
                             kTimeout))
            return nullptr;
        // The shell loads the user data again when it mounts, and the templates follow; on a
        // loaded machine those answers can come after the page is first shown and swap what
        // it shows. Wait for both to settle.
        AppProviders *providers = AppProviders::instance();
        if (!QTest::qWaitFor(
                [&] {
                    return !providers->userData()->isLoading() &&
                           !providers->templates()->isLoading() && page<TemplatesScreen>() &&
                           page<TemplatesScreen>()->isVisible();
                },
                kTimeout))
            return nullptr;
        return page<TemplatesScreen>();
    }

    // qobject_cast gives null for any grid child that is not a TemplateCard, and callers
    // dereference the result, so the grid has to hold only cards.
    static QList<TemplateCard *> cards(TemplateGrid *grid)
    {
        QList<TemplateCard *> list;
        for (QWidget *w : grid->cards())
            list.append(qobject_cast<TemplateCard *>(w));
        return list;
    }

    static TemplateCard *card(TemplateGrid *grid, const QString &id)
    {
        for (TemplateCard *c : cards(grid)) {
            // Matches the "id" in the card's template map; the first match wins and null means no
            // such card.
            if (c->templateMap().value(QStringLiteral("id")).toString() == id)
                return c;
        }
        return nullptr;
    }

    // Clicks the card once the grid has laid it out (a card without its size takes no click).
    static bool clickCard(TemplateGrid *grid, const QString &id)
    {
        if (!QTest::qWaitFor([&] { TemplateCard *c = card(grid, id);
                                   // The size thresholds skip cards that are still unlaid-out; the
                                   // card is looked up on every poll because the grid can hold a
                                   // different card object by then.
                                   return c && c->isVisible() && c->width() > 100 &&
                                          c->height() > 30; },
                             kTimeout))
            return false;
        TemplateCard *c = card(grid, id);
        // 60 px from the left at mid-height, which lies inside the card because its width is over
        // 100.
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(60, c->height() / 2));
        return true;
    }

    toolkit::InfoBar *lastBar() const
    {
        toolkit::InfoBarHost *host = toolkit::InfoBarHost::find(_f.root.get());
        // The newest bar is the last in the host's list; null when there is no host or no bar,
        // which the "no message" checks rely on.
        return host && !host->bars().isEmpty() ? host->bars().last() : nullptr;
    }

    static toolkit::Button *dialogButton(toolkit::ContentDialog *dialog, const QString &text)
    {
        for (toolkit::Button *b : dialog->findChildren<toolkit::Button *>()) {
            // Matched by visible text, so the English labels depend on the locale init sets.
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    void seedTemplates()
    {
        QVERIFY(_f.putTemplate("tIcon", "Gym membership", kIconPass, "2026-03-04T10:00:00Z"));
        QVERIFY(_f.putTemplate("tLogo", "Summer camp", kLogoPass, "2026-03-03T10:00:00Z"));
        // The unparsable layout and the empty one give the no-preview rows of
        // previewAddressesAndNames.
        QVERIFY(_f.putTemplate("tBad", "Broken layout", "{not json", "2026-03-02T10:00:00Z"));
        QVERIFY(_f.putTemplate("tNone", "", "", "2026-03-01T10:00:00Z"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_f.start());
        seedTemplates();
        // The host's URL launcher: records what the application asks to open.
        KivoraEngineRef engine = _f.channels.controller->engine();
        // Registered on the url_launcher plugin's messenger under the app's own channel name, so
        // the app's launch calls reach the handler below.
        const engine::MethodChannel launcher(
            engine::BinaryMessenger(KivoraPluginRegistrarGetMessenger(
                KivoraEngineGetPluginRegistrar(engine, "url_launcher"))),
            platform::UrlLauncher::kChannel);
        launcher.setMethodCallHandler(
            [this](const engine::MethodCall &call, engine::MethodResult result) {
                const engine::EncodableValue *url = call.arguments.find("url");
                const std::string *text = url ? url->getIf<std::string>() : nullptr;
                // Only a "launch" call whose "url" is a string is recorded, yet every call gets
                // _launchSucceeds as its reply.
                if (call.method == "launch" && text)
                    _opened.append(QString::fromStdString(*text));
                result.success(engine::EncodableValue(_launchSucceeds));
            });
    }

    void init()
    {
        _opened.clear();
        _launchSucceeds = true;
        // Cleared before startApp so nothing an earlier slot stored is read at start-up;
        // openPicker relies on no default being set.
        awaitTask(platform::PreferencesStore::instance().clear());
        _f.startApp();
        _f.localization.setLocale(AppLocale(QStringLiteral("en")));
        // Fixed size for each slot; gridColumns resizes again afterwards and its column counts
        // depend on the width.
        _f.root->resize(1280, 800);
    }

    void cleanup()
    {
        // Set to 0 even when a slot failed part-way, so a fault armed by a retry test does not
        // reach the next slot.
        QVERIFY(_f.armFault("denyQueries", "templates", 0));
        if (_f.signedIn())
            awaitTask(platform::Auth::instance()->signOut());
        _f.stopApp();
    }

    void cleanupTestCase() { _f.stopApp(); }

    void previewAddressesAndNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        // The icon wins over the logo, the logo is used alone, a malformed layout gives no
        // address, and no layout with no name gives no address and "Unnamed Template".
        QTest::newRow("icon before logo") << "tIcon" << "https://img.example.com/icon.png"
                                          << "Gym membership";
        QTest::newRow("logo only") << "tLogo" << "https://img.example.com/logo.png"
                                   << "Summer camp";
        QTest::newRow("malformed layout") << "tBad" << "" << "Broken layout";
        QTest::newRow("no layout, no name") << "tNone" << "" << "Unnamed Template";
    }

    void previewAddressesAndNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, address);
        QFETCH(QString, name);
        TemplatePickerScreen *picker = openPicker();
        QVERIFY(picker);
        QTRY_VERIFY2_WITH_TIMEOUT(picker->content() == TemplatePickerScreen::Content::Grid,
                                  qPrintable(templates()->error().value_or("no error")), kTimeout);
        TemplateCard *c = card(picker->grid(), id);
        QVERIFY(c);
        QCOMPARE(c->nameText(), name);
        QCOMPARE(c->preview()->url().toString(), address);
        // The preview widget is shown only when there is an address.
        QCOMPARE(c->preview()->isVisible(), !address.isEmpty());
        // The Croatian name of a nameless template.
        if (id == QLatin1String("tNone")) {
            _f.localization.setLocale(AppLocale(QStringLiteral("hr")));
            // Delivers the posted locale change before polling; the card is then looked up on
            // every poll instead of reusing c.
            QCoreApplication::sendPostedEvents();
            QTRY_COMPARE(card(picker->grid(), id)->nameText(), QStringLiteral("Neimenovani Template"));
        }
    }

    void previewRuleOnMaps_data()
    {
        QTest::addColumn<QVariant>("pass");
        QTest::addColumn<QString>("address");
        // The pass must be a string holding a JSON object; an absent value, a number or a JSON
        // list give no address.
        QTest::newRow("absent") << QVariant() << "";
        QTest::newRow("not text") << QVariant(42) << "";
        QTest::newRow("a JSON list") << QVariant("[1, 2]") << "";
        // An icon that is not a map is passed over and the logo's preview "L" is used.
        QTest::newRow("icon not a map") << QVariant("{\"icon\": \"x\", \"logo\": {\"preview\": \"L\"}}")
                                        << "L";
        QTest::newRow("preview not text") << QVariant("{\"icon\": {\"preview\": 7}}") << "";
        // The address is returned as stored, without validation.
        QTest::newRow("malformed address kept") << QVariant("{\"icon\": {\"preview\": \"ht tp:/ x\"}}")
                                                << "ht tp:/ x";
    }

    void previewRuleOnMaps()
    {
        QFETCH(QVariant, pass);
        QFETCH(QString, address);
        QVariantMap entry{{"id", "t"}};
        if (pass.isValid())
            entry.insert("pass", pass);
        // previewAddress works on the map alone, with no server involved.
        QCOMPARE(TemplateDisplay::previewAddress(entry), address);
        // A malformed address shows the placeholder instead of loading.
        TemplateCard c(entry, TemplateCard::Kind::Picker, false);
        // Only an address that fails strict parsing, such as "ht tp:/ x", is checked for the
        // placeholder; the other rows assert nothing about the widget.
        if (!address.isEmpty() && !QUrl(address, QUrl::StrictMode).isValid())
            QCOMPARE(c.preview()->state(), toolkit::UrlImage::State::Empty);
    }

    void pickerStoresOnceAndGoesToMembers()
    {
        TemplatePickerScreen *picker = openPicker();
        QVERIFY(picker);
        QTRY_COMPARE_WITH_TIMEOUT(picker->content(), TemplatePickerScreen::Content::Grid, kTimeout);
        // One card for each of the four seeded templates.
        QCOMPARE(cards(picker->grid()).size(), 4);
        // Continue stays disabled until a card is selected.
        QVERIFY(!picker->continueButton()->isEnabled());
        QVERIFY(clickCard(picker->grid(), "tLogo"));
        QVERIFY(clickCard(picker->grid(), "tLogo")); // a second click keeps it selected
        TemplateCard *logo = card(picker->grid(), "tLogo");
        QCOMPARE(picker->selectedTemplate()->value("id").toString(), QStringLiteral("tLogo"));
        QVERIFY(logo->isHighlighted());
        QVERIFY(!card(picker->grid(), "tIcon")->isHighlighted());
        QVERIFY(picker->continueButton()->isEnabled());

        // Two presses in one turn: the second finds the button busy (or the page gone).
        QPointer<TemplatePickerScreen> guard(picker);
        QPointer<toolkit::Button> button(picker->continueButton());
        int presses = 0;
        connect(button, &QAbstractButton::clicked, this, [&presses] { ++presses; });
        QTest::mouseClick(button, Qt::LeftButton);
        // If the page has already moved on, the busy state cannot be observed; otherwise the busy
        // button is checked and pressed again.
        if (guard && _f.router->location() == QLatin1String("/template-picker")) {
            QVERIFY(picker->isSaving());
            QVERIFY(!button->isEnabled());
            QCOMPARE(button->text(), QStringLiteral("Saving..."));
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // A disabled button emits no clicked signal, so only the first press counts whatever
        // branch ran.
        QCOMPARE(presses, 1);
        QTRY_COMPARE_WITH_TIMEOUT(_f.router->location(), QStringLiteral("/members"), kTimeout);
        QCOMPARE(awaitTask(DefaultTemplateService::getDefaultTemplateId()),
                 std::optional<QString>("tLogo"));
        QVERIFY(awaitTask(DefaultTemplateService::hasSelectedDefaultTemplate()));
        // Once chosen, the picker is passed by.
        _f.router->go(QStringLiteral("/template-picker"));
        // With a default stored, going to the picker ends at /members straight away.
        QCOMPARE(_f.router->location(), QStringLiteral("/members"));
    }

    void missingUserDocumentShowsRetry()
    {
        // Deleting the owner document before sign-in makes the user-data load fail.
        QVERIFY(_f.deleteOwnerDocument());
        signIn();
        QTRY_VERIFY_WITH_TIMEOUT(page<TemplatePickerScreen>(), kTimeout);
        TemplatePickerScreen *picker = page<TemplatePickerScreen>();
        // The failed load is said, not "Preparing templates..." for ever.
        QTRY_COMPARE_WITH_TIMEOUT(picker->userDataGate()->state(), UserDataGate::State::Failed,
                                  kTimeout);
        // While the gate has failed, the page keeps showing the gate instead of the grid.
        QCOMPARE(picker->content(), TemplatePickerScreen::Content::UserData);
        QVERIFY2(picker->userDataGate()->messageText().startsWith("Error loading user data: "),
                 qPrintable(picker->userDataGate()->messageText()));
        QVERIFY(picker->userDataGate()->retryButton()->isVisible());
        // The document is put back before Retry, so the retried load succeeds and the grid
        // appears.
        QVERIFY(_f.putOwnerDocument());
        QTest::mouseClick(picker->userDataGate()->retryButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(picker->content(), TemplatePickerScreen::Content::Grid, kTimeout);
    }

    void gridColumns_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("templatesColumns");
        QTest::addColumn<int>("pickerColumns");
        QTest::addColumn<double>("ratio");
        // Each row gives window width, expected columns on both pages and the picker's card ratio:
        // 950 gives three columns at 3.5.
        QTest::newRow("950: three") << 950 << 3 << 3 << 3.5;
        QTest::newRow("1280: four") << 1280 << 4 << 4 << 3.2;
        QTest::newRow("560: one") << 560 << 1 << 1 << 4.5;
    }

    void gridColumns()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, templatesColumns);
        QFETCH(int, pickerColumns);
        QFETCH(double, ratio);
        // Resized before the picker opens, so its first layout already uses this width.
        _f.root->resize(windowWidth, 800);
        TemplatePickerScreen *picker = openPicker();
        QVERIFY(picker);
        QTRY_COMPARE_WITH_TIMEOUT(picker->content(), TemplatePickerScreen::Content::Grid, kTimeout);
        QTRY_COMPARE(picker->grid()->columnCount(), pickerColumns);
        QCOMPARE(picker->grid()->aspectRatio(), ratio);
        QCOMPARE(picker->grid()->gridLayout()->spacing(), 24);

        _f.router->go(QStringLiteral("/templates"));
        auto *screen = page<TemplatesScreen>();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->content(), TemplatesScreen::Content::Grid, kTimeout);
        // At these widths the templates grid is at least 500 px wide, except in the single-column
        // row.
        QVERIFY(screen->grid()->width() >= 500 || templatesColumns == 1);
        QTRY_COMPARE(screen->grid()->columnCount(), templatesColumns);
        // Spacing is 24 from a 600 px window up and 16 below it: 950 and 1280 give 24, 560 gives
        // 16.
        QCOMPARE(screen->grid()->gridLayout()->spacing(), windowWidth >= 600 ? 24 : 16);

        // The same window with a grid under 500: one column, the picker keeps the table.
        screen->grid()->parentWidget()->parentWidget()->setFixedWidth(480);
        QTRY_VERIFY(screen->grid()->width() < 500);
        QTRY_COMPARE(screen->grid()->columnCount(), 1);
        // With a 480 px grid, columnsFor gives one column whatever the window width.
        QCOMPARE(screen->grid()->columnsFor(windowWidth, 480), 1);
        // The picker's columnsFor depends only on the window width, so it still gives
        // pickerColumns.
        QCOMPARE(picker ? TemplateDisplay::columnsFor(windowWidth) : 0, pickerColumns);
    }

    void noTemplates()
    {
        // All four seeded templates are removed; seedTemplates at the end stores them again for
        // later slots.
        for (const char *id : {"tIcon", "tLogo", "tBad", "tNone"})
            QVERIFY(_f.deleteTemplate(id));
        TemplatePickerScreen *picker = openPicker();
        QVERIFY(picker);
        QTRY_COMPARE_WITH_TIMEOUT(picker->content(), TemplatePickerScreen::Content::Empty, kTimeout);
        QCOMPARE(picker->emptyState()->title(), QStringLiteral("No Templates Found"));
        QVERIFY(!picker->continueButton()->isEnabled());
        // Clicking the disabled button leaves the router where it was.
        QTest::mouseClick(picker->continueButton(), Qt::LeftButton);
        QCOMPARE(_f.router->location(), QStringLiteral("/template-picker"));
        // Its "Create Template" opens the web page at once, without a dialog.
        QTest::mouseClick(picker->emptyCreateButton(), Qt::LeftButton);
        // Unlike the templates page's create button, this one launches the address with no dialog.
        QTRY_COMPARE(_opened, QStringList{TemplateDisplay::createTemplateAddress()});
        QVERIFY(!toolkit::ContentDialog::topDialog(_f.root.get()));

        _f.router->go(QStringLiteral("/templates"));
        auto *screen = page<TemplatesScreen>();
        QTRY_COMPARE_WITH_TIMEOUT(screen->content(), TemplatesScreen::Content::Empty, kTimeout);
        // The two pages use titles that differ only in letter case.
        QCOMPARE(screen->emptyState()->title(), QStringLiteral("No templates found"));
        seedTemplates();
    }

    void selectingTheDefault()
    {
        TemplatesScreen *screen = openTemplates();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->content(), TemplatesScreen::Content::Grid, kTimeout);
        QCOMPARE(screen->defaultTemplateId(), std::nullopt);
        // The store's timestamp is shown as a date.
        const QString created = card(screen->grid(), "tIcon")->createdText();
        // Only the year and the absence of "Invalid" are checked, so the exact date format is not
        // fixed.
        QVERIFY2(created.contains("2026") && !created.contains("Invalid"), qPrintable(created));
        // Two rounds show that selecting the current default again still stores it and shows the
        // bar again.
        for (int round = 0; round < 2; ++round) {
            // Clicking the default again stores it again and says so again.
            QVERIFY(clickCard(screen->grid(), "tLogo"));
            QTRY_COMPARE_WITH_TIMEOUT(screen->defaultTemplateId(), std::optional<QString>("tLogo"),
                                      kTimeout);
            QTRY_VERIFY(lastBar() && lastBar()->title() == QLatin1String("Template Selected"));
            QCOMPARE(lastBar()->message(), QStringLiteral("Summer camp is now your default template"));
            // Closing the bar makes the next round wait for a new bar instead of finding this one.
            lastBar()->close();
        }
        QTRY_VERIFY(card(screen->grid(), "tLogo")->defaultBadge()->isVisible());
        QVERIFY(!card(screen->grid(), "tIcon")->defaultBadge()->isVisible());
        // A template without a name is "Template" in the bar.
        QVERIFY(clickCard(screen->grid(), "tNone"));
        // The nameless template is called "Template" in the message.
        QTRY_VERIFY(lastBar() && lastBar()->message() ==
                                     QLatin1String("Template is now your default template"));
        QTRY_COMPARE(screen->defaultTemplateId(), std::optional<QString>("tNone"));

        // The edit button asks about the web page and does not also select.
        QTest::mouseClick(card(screen->grid(), "tIcon")->editButton(), Qt::LeftButton);
        QTRY_VERIFY(toolkit::ContentDialog::topDialog(_f.root.get()));
        toolkit::ContentDialog *dialog = toolkit::ContentDialog::topDialog(_f.root.get());
        // The dialog carries a message label.
        QCOMPARE(dialog->findChild<QLabel *>() != nullptr, true);
        QTest::mouseClick(dialogButton(dialog, "Go to Web Platform"), Qt::LeftButton);
        QTRY_COMPARE(_opened, QStringList{TemplateDisplay::viewTemplateAddress("tIcon")});
        // The view address is the pass site base followed by /app/template/<id>/overview.
        QCOMPARE(_opened.first(), PassApiRequest::passSiteBaseAddress() +
                                      QStringLiteral("/app/template/tIcon/overview"));
        // Gives a stray selection from the edit click time to show; the default has to stay tNone.
        QTest::qWait(300);
        QCOMPARE(screen->defaultTemplateId(), std::optional<QString>("tNone"));

        // A default changed elsewhere shows when the application becomes active again.
        awaitTask(DefaultTemplateService::setDefaultTemplate(
            card(screen->grid(), "tBad")->templateMap()));
        QCOMPARE(screen->defaultTemplateId(), std::optional<QString>("tNone"));
        // Emitting the signal by hand stands in for the window becoming active.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(screen->defaultTemplateId(), std::optional<QString>("tBad"));
    }

    void webPlatformDialog_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("launchSucceeds");
        QTest::addColumn<bool>("opens");
        // Cancel and a click outside open nothing; "Go to Web Platform" opens the address whether
        // the launch succeeds or fails.
        QTest::newRow("cancel") << "Cancel" << true << false;
        QTest::newRow("click outside") << "" << true << false;
        QTest::newRow("go") << "Go to Web Platform" << true << true;
        QTest::newRow("go, launch fails") << "Go to Web Platform" << false << true;
    }

    void webPlatformDialog()
    {
        QFETCH(QString, answer);
        QFETCH(bool, launchSucceeds);
        QFETCH(bool, opens);
        _launchSucceeds = launchSucceeds;
        TemplatesScreen *screen = openTemplates();
        QVERIFY(screen);
        QTest::mouseClick(screen->createButton(), Qt::LeftButton);
        QTRY_VERIFY(toolkit::ContentDialog::topDialog(_f.root.get()));
        toolkit::ContentDialog *dialog = toolkit::ContentDialog::topDialog(_f.root.get());
        if (answer.isEmpty()) {
            // The dialog's parent is the backdrop; a click at (3, 3) lands outside the dialog.
            QWidget *backdrop = dialog->parentWidget();
            QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(3, 3));
        } else {
            QTest::mouseClick(dialogButton(dialog, answer), Qt::LeftButton);
        }
        QTRY_VERIFY(!toolkit::ContentDialog::topDialog(_f.root.get()));
        const QString address = TemplateDisplay::createTemplateAddress();
        QCOMPARE(address, PassApiRequest::passSiteBaseAddress() + QStringLiteral("/app/templates"));
        // QTRY waits for the launch, and the fixed wait after it shows that no second launch, or
        // no late one, arrives.
        if (opens)
            QTRY_COMPARE(_opened, QStringList{address});
        QTest::qWait(200);
        QCOMPARE(_opened, opens ? QStringList{address} : QStringList());
        // A failed launch shows an "Error" bar naming the address; every other row shows no bar.
        if (opens && !launchSucceeds) {
            QTRY_VERIFY(lastBar());
            QCOMPARE(lastBar()->title(), QStringLiteral("Error"));
            QCOMPARE(lastBar()->message(), QStringLiteral("Could not launch URL: ") + address);
        } else {
            QVERIFY(!lastBar());
        }
    }

    void permissionFailureIsRetriedOnce()
    {
        // While armed with 1000 the templates load ends in the permission error; it is set back to
        // 0 before the last retry.
        QVERIFY(_f.armFault("denyQueries", "templates", 1000));
        TemplatesScreen *screen = openTemplates();
        QVERIFY(screen);
        // Counting starts once the page is open, so first holds only the loads seen before the
        // error appeared.
        countRefreshes();
        QTRY_COMPARE_WITH_TIMEOUT(screen->content(), TemplatesScreen::Content::Error, kTimeout);
        QVERIFY2(screen->errorState()->title().contains("permission"),
                 qPrintable(screen->errorState()->title()));
        const int first = _refreshes;
        // One refresh after about 500 ms, then nothing more while it fails the same way.
        QTRY_COMPARE_WITH_TIMEOUT(_refreshes, first + 1, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!templates()->isLoading(), kTimeout);
        // 2.5 s without another refresh shows the automatic retry happens once while the failure
        // stays the same.
        QTest::qWait(2500);
        QCOMPARE(_refreshes, first + 1);
        QCOMPARE(screen->content(), TemplatesScreen::Content::Error);
        // Retry: its own load, and one more automatic retry after it.
        QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
        // The manual retry adds two loads: its own and one automatic retry after it.
        QTRY_COMPARE_WITH_TIMEOUT(_refreshes, first + 3, kTimeout);
        QTest::qWait(2500);
        QCOMPARE(_refreshes, first + 3);
        QVERIFY(_f.armFault("denyQueries", "templates", 0));
        QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(screen->content(), TemplatesScreen::Content::Grid, kTimeout);
        // After the grid loads no permission retry is left pending.
        QVERIFY(!screen->permissionRetryScheduled());
    }

    void pickerBacksOffAndRecovers()
    {
        QVERIFY(_f.armFault("denyQueries", "templates", 1000));
        TemplatePickerScreen *picker = openPicker();
        QVERIFY(picker);
        countRefreshes();
        QTRY_COMPARE_WITH_TIMEOUT(picker->content(), TemplatePickerScreen::Content::Error, kTimeout);
        // 500 ms, 1 s, 2 s: three refreshes, the next one 4 s away.
        QTRY_VERIFY_WITH_TIMEOUT(_refreshes >= 3, kTimeout);
        // The delay doubles from 500 ms to 1 s to 2 s, so it reaches 4 s after three retries;
        // kLongestRetryDelay caps it.
        QTRY_VERIFY_WITH_TIMEOUT(picker->nextRetryDelay() >= std::chrono::milliseconds(4000),
                                 kTimeout);
        QVERIFY(picker->nextRetryDelay() <= TemplatePickerScreen::kLongestRetryDelay);
        // Retry starts the pace over.
        QTest::mouseClick(picker->retryButton(), Qt::LeftButton);
        // Checked without waiting, so Retry resets the delay to kFirstRetryDelay immediately.
        QCOMPARE(picker->nextRetryDelay(), TemplatePickerScreen::kFirstRetryDelay);
        // The failure clears by itself: the picker gets there without the user.
        QVERIFY(_f.armFault("denyQueries", "templates", 0));
        QTRY_COMPARE_WITH_TIMEOUT(picker->content(), TemplatePickerScreen::Content::Grid, kTimeout);
        QCOMPARE(picker->nextRetryDelay(), TemplatePickerScreen::kFirstRetryDelay);
    }

    void dashboardSections()
    {
        TemplatesScreen *screen = openTemplates();
        QVERIFY(screen);
        const QVariantMap entry{{"id", "tIcon"}, {"name", "Gym membership"}};
        const QVariantMap layout{{"logo", QVariantMap{{"preview", "https://img.example.com/l.png"}}}};
        // The layout has only a logo preview, which becomes the header image.
        _f.router->push(QStringLiteral("/templates/tIcon"),
                        QVariantMap{{"template", entry}, {"passTemplate", layout}});
        auto *dashboard = page<TemplateScreen>();
        QVERIFY(dashboard);
        QCOMPARE(dashboard->header()->title(), QStringLiteral("Gym membership"));
        QCOMPARE(dashboard->headerImage()->url().toString(),
                 QStringLiteral("https://img.example.com/l.png"));
        // Four section cards, laid out in four columns at 1280 px with a 1.2 ratio.
        QCOMPARE(dashboard->grid()->cards().size(), 4);
        QTRY_COMPARE(dashboard->grid()->columnCount(), 4);
        QCOMPARE(dashboard->grid()->aspectRatio(), 1.2);
        // The third card opens the analytics section under the template's path.
        QTest::mouseClick(dashboard->grid()->cards().at(2), Qt::LeftButton);
        QCOMPARE(_f.router->location(), QStringLiteral("/templates/tIcon/analytics"));

        // An id that is not a text opens nothing.
        _f.router->go(QStringLiteral("/members"));
        _f.router->push(QStringLiteral("/templates/x"),
                        QVariantMap{{"template", QVariantMap{{"id", 42}}}, {"passTemplate", QVariantMap{}}});
        dashboard = page<TemplateScreen>();
        QVERIFY(dashboard);
        // With no usable id the sections have no location, so clicking a card leaves the router on
        // /templates/x.
        QCOMPARE(dashboard->sectionLocation(0), QString());
        QTest::mouseClick(dashboard->grid()->cards().at(0), Qt::LeftButton);
        QCOMPARE(_f.router->location(), QStringLiteral("/templates/x"));
        // An empty layout gives the header image no address, so it stays Empty.
        QCOMPARE(dashboard->headerImage()->state(), toolkit::UrlImage::State::Empty);
    }
};

QTEST_MAIN(TestTemplatesScreens)
#include "tst_templates_screens.moc"
