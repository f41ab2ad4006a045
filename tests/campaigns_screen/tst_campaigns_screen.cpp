// The campaigns page and the message channel preferences against the seeded local backend: the
// publish button's rule, the title limit, the field checks, each outcome of a send (201, a
// refusal, no API key, the server down) with its exact text, a template id sent as one encoded
// path segment, a chosen template deleted by another client; the channels' reorder and toggle
// rules, a stored reorder, and Save before the load. Screenshots go to
// build/tests/campaigns-screen-screenshots.

#include "screen_test_helpers.h"
#include "seeded_desk.h"

#include "l10n/localization_provider.h"
#include "providers/app_providers.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "screens/campaigns/campaigns_screen.h"
#include "screens/message_preferences/message_channel_row.h"
#include "screens/message_preferences/message_preferences_screen.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/reorderable_list.h"
#include "toolkit/text_box.h"
#include "toolkit/toggle_switch.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using test_support::awaitTask;

using Channels = QList<MessageChannel>;
// Drives the campaigns screen and the message preferences screen inside one shown window against a
// single seeded desk that every test function shares. initTestCase starts the desk and signs in
// once; init then builds a fresh English window and a fresh global AppProviders for each test, and
// cleanup tears them down and restores whatever outcomes() changed. The helpers seed templates,
// count stored notifications and arm one-shot server faults, so each test can compare store state
// before and after a publish. The channel rules are checked both through the static
// _reorderChannels and _toggleChannel and through live rows, Save and the stored user document.
Q_DECLARE_METATYPE(Channels)

namespace {

// All three channels start enabled, with an order equal to their index, so the reorder and toggle
// rows can start from the sequence WhatsApp, Viber, SMS.
const MessageChannel kWhatsApp(MessageChannelType::whatsapp, true, 0);
const MessageChannel kViber(MessageChannelType::viber, true, 1);
const MessageChannel kSms(MessageChannelType::sms, true, 2);

// Keeps only the types, so a reorder can be compared by position alone, without the enabled flags
// or order numbers.
QList<MessageChannelType> typesOf(const Channels &channels)
{
    QList<MessageChannelType> types;
    for (const MessageChannel &channel : channels)
        types << channel.type();
    return types;
}

} // namespace

// Each private slot is one test function, and the _data slots feed their namesakes row by row. The
// desk and the localization provider live as long as the fixture, while the window and the
// providers are rebuilt for every test.
class TestCampaignsScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void publishNeedsTemplate();
    void titleLimit();
    void emptyFields_data();
    void emptyFields();
    void outcomes_data();
    void outcomes();
    void templateIdIsOneSegment();
    void chosenTemplateDeletedElsewhere();
    void reorderRule_data();
    void reorderRule();
    void toggleTwice();
    void storedReorder();
    void saveBeforeLoad();
    void screenshots();

private:
    void startProviders();
    void openCampaigns();
    QString addTemplate(const QString &id, const QString &name);
    int notificationCount(const QString &templateId);
    bool armPassApi(const QString &path, int status);
    void fill(const QString &templateId, const QString &title, const QString &content);

    // Started once in initTestCase with the fault flag that armPassApi relies on; the 404 row
    // expects the server's injected-fault body.
    SeededDesk _desk{{QStringLiteral("--test-faults")}};
    LocalizationProvider _localization;
    // Replaced in init and again by the "no key" row, and released in cleanup after the global
    // instance is cleared.
    std::unique_ptr<AppProviders> _providers;
    std::unique_ptr<QWidget> _window;
    // The screen is owned by the window's layout, so this pointer becomes null when _window is
    // reset or when screenshots() deletes the screen.
    QPointer<CampaignsScreen> _campaigns;
    // Filled only by outcomes() so that cleanup can put back the owner's API key; when it is
    // empty, there is nothing to restore.
    QString _apiKey;
    // The base-address variable as outcomes() found it; cleanup writes it back only when it is not
    // null.
    QByteArray _siteAddress;
    // Bumped for each generated template id, so templates added by different tests to the shared
    // store do not collide.
    int _names = 0;
};

// Any start failure is reported through why. The user must exist, because every later query
// filters on the owner's uid.
void TestCampaignsScreen::initTestCase()
{
    QString why;
    QVERIFY2(_desk.start(&why), qPrintable(why));
    awaitTask(platform::Auth::instance()->initialize());
    QVERIFY(platform::Auth::instance()->currentUser());
}

// The locale goes back to English each time, because outcomes() and screenshots() switch it and
// the fixture's provider outlives the test.
void TestCampaignsScreen::init()
{
    _localization.setLocale(AppLocale(QStringLiteral("en")));
    _window = screen_test::shownWindow(&_localization, QSize(1000, 900));
    QVERIFY(_window);
    startProviders();
}

void TestCampaignsScreen::cleanup()
{
    // The window, and every screen in its layout, is destroyed before the global provider instance
    // is cleared below.
    _window.reset();
    // What a row of outcomes() changed.
    if (!_siteAddress.isNull())
        qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", _siteAddress);
    // The "no key" row blanked the key as the server, so it is written back the same way for the
    // tests that follow.
    if (!_apiKey.isEmpty())
        QVERIFY(
            _desk.setFieldAsServer("users/" + _desk.ownerUid(), QStringLiteral("apiKey"), _apiKey));
    _siteAddress = QByteArray();
    _apiKey.clear();
    // The global pointer is cleared before the object it points to is destroyed.
    AppProviders::setInstance(nullptr);
    _providers.reset();
}

// Builds providers, makes them the global instance and loads the signed-in user's data. Calling it
// a second time replaces the previous providers, which is how outcomes() makes a blanked API key
// take effect.
void TestCampaignsScreen::startProviders()
{
    _providers = std::make_unique<AppProviders>();
    AppProviders::setInstance(_providers.get());
    awaitTask(_providers->userData()->loadUserData());
    QVERIFY(_providers->userData()->effectiveUserId());
}

// Returns only once the screen is visible and the templates provider holds at least one template,
// so later selections have something to pick.
void TestCampaignsScreen::openCampaigns()
{
    _campaigns = new CampaignsScreen;
    _window->layout()->addWidget(_campaigns);
    QTRY_VERIFY(_campaigns->isVisible());
    TemplatesProvider *templates = _providers->templates();
    QTRY_VERIFY(!templates->isLoading() && !templates->templates().isEmpty());
}

// Seeds a draft owned by the signed-in user. With an empty name the field is left out altogether,
// which is what makes the combo box show its fallback label. The id is returned unchanged.
QString TestCampaignsScreen::addTemplate(const QString &id, const QString &name)
{
    QVariantMap data{{"userId", _desk.ownerUid()},
                     {"status", "draft"},
                     {"created", QDateTime::currentDateTimeUtc()}};
    if (!name.isEmpty())
        data.insert("name", name);
    awaitTask(_desk.store()->doc("templates/" + id).set(data));
    return id;
}

// Counts the owner's notification documents under one template. Tests take this count before and
// after a publish to tell whether a send was stored.
int TestCampaignsScreen::notificationCount(const QString &templateId)
{
    return awaitTask(_desk.store()
                         ->collection("templates/" + templateId + "/notifications")
                         .whereEqualTo("userId", _desk.ownerUid())
                         .get())
        .size();
}

// Makes the server answer the next single request to path (count 1) with status. Returns whether
// the fault was armed.
bool TestCampaignsScreen::armPassApi(const QString &path, int status)
{
    return screen_test::arm(
        _desk.server().baseUrl(),
        {{"passApiStatus", {{"path", path.toStdString()}, {"status", status}, {"count", 1}}}});
}

// Waits until the combo box has been filled, then selects the template and confirms the selection
// held before setting both texts.
void TestCampaignsScreen::fill(const QString &templateId, const QString &title,
                               const QString &content)
{
    QTRY_VERIFY(_campaigns->templateBox()->count() > 0);
    _campaigns->selectTemplate(templateId);
    QCOMPARE(_campaigns->selectedTemplateId(), std::optional<QString>(templateId));
    _campaigns->titleField()->setText(title);
    _campaigns->contentField()->setText(content);
}

// Title and content are filled first, so the template selection is the only thing that changes the
// button's state.
void TestCampaignsScreen::publishNeedsTemplate()
{
    openCampaigns();
    _campaigns->titleField()->setText(QStringLiteral("Title"));
    _campaigns->contentField()->setText(QStringLiteral("Content"));
    QVERIFY(!_campaigns->selectedTemplateId());
    QVERIFY(!_campaigns->publishButton()->isEnabled());
    _campaigns->selectTemplate(_desk.activeTemplate());
    QVERIFY(_campaigns->publishButton()->isEnabled());
    _campaigns->selectTemplate(std::nullopt);
    QVERIFY(!_campaigns->publishButton()->isEnabled());
}

void TestCampaignsScreen::titleLimit()
{
    openCampaigns();
    // Inserting through the line edit behaves like a paste: 51 characters go in and the field
    // keeps the first 50.
    const QString pasted(51, QLatin1Char('x'));
    _campaigns->titleField()->lineEdit()->insert(pasted);
    QCOMPARE(_campaigns->titleField()->text(), QString(50, QLatin1Char('x')));
}

// titleError true expects an error only on the title; false expects an error only on the content.
void TestCampaignsScreen::emptyFields_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("titleError");
    QTest::newRow("no title") << ""
                              << "Content" << true;
    QTest::newRow("no content") << "Title"
                                << "" << false;
}

// An empty field shows its own error text, and no publish starts, whichever field is empty.
void TestCampaignsScreen::emptyFields()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(bool, titleError);
    openCampaigns();
    const QString id = _desk.activeTemplate();
    const int before = notificationCount(id);
    fill(id, title, content);
    _campaigns->publishButton()->click();
    QCOMPARE(_campaigns->titleField()->errorText(),
             titleError ? QStringLiteral("Please enter a notification title") : QString());
    QCOMPARE(_campaigns->contentField()->errorText(),
             titleError ? QString() : QStringLiteral("Please enter notification content"));
    QVERIFY(!_campaigns->isPublishing());
    // The wait gives any stray send time to land before the count is compared.
    QTest::qWait(200);
    QCOMPARE(notificationCount(id), before);
}

// setup is empty for a normal send, "404" for an armed fault, "no key" for a blanked API key, and
// "down" for an address with nothing listening. title and message are the exact info bar texts
// expected in that locale.
void TestCampaignsScreen::outcomes_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("201") << "en"
                         << ""
                         << "Success"
                         << "Notification has been sent successfully";
    QTest::newRow("201 hr") << "hr"
                            << ""
                            << "Uspjeh"
                            << "Obavijest je uspješno poslana";
    QTest::newRow("404") << "en"
                         << "404"
                         << "Error"
                         << "Failed to send notification: Exception: Failed to send "
                            "notification: 404 - {\"error\":\"Injected test fault\"}";
    QTest::newRow("no key hr") << "hr"
                               << "no key"
                               << "Greška"
                               << "Neuspjelo slanje obavijesti: Exception: API ključ nije "
                                  "dostupan. Molimo provjerite postavke vašeg računa.";
    // Only the prefix is fixed here, because the error text that follows comes from the failed
    // connection.
    QTest::newRow("server down") << "en"
                                 << "down"
                                 << "Error"
                                 << "Failed to send notification: ";
}

void TestCampaignsScreen::outcomes()
{
    QFETCH(QString, locale);
    QFETCH(QString, setup);
    QFETCH(QString, title);
    QFETCH(QString, message);
    const QString id = _desk.activeTemplate();
    const QString ownerPath = "users/" + _desk.ownerUid();
    // Both values are saved before any change, so cleanup can restore them even if a check below
    // fails.
    _apiKey = _desk.data(ownerPath).value("apiKey").toString();
    _siteAddress = qgetenv("KIVORA_PASS_SITE_BASE_ADDRESS");
    if (setup == "no key") {
        QVERIFY(_desk.setFieldAsServer(ownerPath, QStringLiteral("apiKey"), QString()));
        // New providers reload the user data and so see the empty key.
        startProviders();
    }
    if (setup == "down")
        qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", "http://127.0.0.1:1");
    if (setup == "404")
        QVERIFY(armPassApi(CampaignsScreen::notificationPath(id), 404));
    // The locale is set before the screen opens, so the screen is built in that language.
    _localization.setLocale(AppLocale(locale));
    openCampaigns();
    const int before = notificationCount(id);
    // Surrounding spaces and a newline check that the title and content are stored exactly as
    // typed.
    fill(id, QStringLiteral(" Spring offer "), QStringLiteral("20% off\nthis week"));
    _campaigns->publishButton()->click();
    // A missing key fails before anything is sent, in the same turn.
    if (setup != "no key") {
        QVERIFY(_campaigns->isPublishing());
        QVERIFY(_campaigns->publishButton()->isBusy());
    }
    QTRY_VERIFY(!_campaigns->isPublishing());
    QTRY_VERIFY(screen_test::lastBar(_window.get()));
    QCOMPARE(screen_test::lastBar(_window.get())->title(), title);
    // The message must start with the prefix and carry some error text after it.
    if (setup == "down")
        QVERIFY2(screen_test::lastBar(_window.get())->message().startsWith(message) &&
                     screen_test::lastBar(_window.get())->message().size() > message.size(),
                 qPrintable(screen_test::lastBar(_window.get())->message()));
    else
        QCOMPARE(screen_test::lastBar(_window.get())->message(), message);
    // A success stores exactly one more notification with the exact texts, clears both fields and
    // the selection, and so disables publish.
    if (setup.isEmpty()) {
        QCOMPARE(notificationCount(id), before + 1);
        const platform::QuerySnapshot sent =
            awaitTask(_desk.store()
                          ->collection("templates/" + id + "/notifications")
                          .whereEqualTo("userId", _desk.ownerUid())
                          .get());
        bool found = false;
        for (const platform::DocumentSnapshot &document : sent.docs)
            found = found || (document.data().value("title") == " Spring offer " &&
                              document.data().value("content") == "20% off\nthis week");
        QVERIFY(found);
        QCOMPARE(_campaigns->titleField()->text(), QString());
        QCOMPARE(_campaigns->contentField()->text(), QString());
        QVERIFY(!_campaigns->selectedTemplateId());
        QVERIFY(!_campaigns->publishButton()->isEnabled());
    } else {
        QCOMPARE(notificationCount(id), before);
        QCOMPARE(_campaigns->titleField()->text(), QStringLiteral(" Spring offer "));
        QCOMPARE(_campaigns->selectedTemplateId(), std::optional<QString>(id));
        QVERIFY(_campaigns->publishButton()->isEnabled());
    }
}

void TestCampaignsScreen::templateIdIsOneSegment()
{
    // The id holds "?", "#" and a space, and the template gets no name, so the combo box shows the
    // fallback label.
    const QString id = addTemplate(QStringLiteral("spring?sale #%1").arg(++_names), QString());
    openCampaigns();
    QTRY_VERIFY(_campaigns->templateBox()->findData(id) >= 0);
    QCOMPARE(_campaigns->templateBox()->itemText(_campaigns->templateBox()->findData(id)),
             QStringLiteral("Unnamed Template"));
    fill(id, QStringLiteral("Hello"), QStringLiteral("World"));
    _campaigns->publishButton()->click();
    QTRY_VERIFY(!_campaigns->isPublishing());
    QTRY_VERIFY(screen_test::lastBar(_window.get()));
    // The service found the template: the "?" and "#" did not end the path early. (Its
    // notifications are not counted here: the store client cannot list a collection below such
    // an id.)
    QCOMPARE(screen_test::lastBar(_window.get())->message(),
             QStringLiteral("Notification has been sent successfully"));
    // Each reserved character is percent-encoded, "/" and "%" included, so for example "a?b#c/d%e
    // f" stays a single path segment.
    QCOMPARE(CampaignsScreen::notificationPath(QStringLiteral("a?b#c/d%e f")),
             QStringLiteral("/api/template/a%3Fb%23c%2Fd%25e%20f/notification"));
}

// Covers a live removal by another client while the template is chosen.
void TestCampaignsScreen::chosenTemplateDeletedElsewhere()
{
    const QString id = addTemplate(QStringLiteral("doomed_%1").arg(++_names), "Autumn");
    openCampaigns();
    QTRY_VERIFY(_campaigns->templateBox()->findData(id) >= 0);
    fill(id, QStringLiteral("Hello"), QStringLiteral("World"));
    QVERIFY(_campaigns->publishButton()->isEnabled());
    // Another client removes it; the live list drops it and the choice goes with it.
    awaitTask(_desk.store()->doc("templates/" + id).remove());
    // A generous timeout, because the removal reaches the screen only through the live listener.
    QTRY_VERIFY_WITH_TIMEOUT(_campaigns->templateBox()->findData(id) < 0, 20000);
    QVERIFY(!_campaigns->selectedTemplateId());
    QVERIFY(!_campaigns->publishButton()->isEnabled());
    // Only the selection is dropped; the typed title stays.
    QCOMPARE(_campaigns->titleField()->text(), QStringLiteral("Hello"));
}

// to counts gaps in the original list, from 0 up to its size. So from 0 to 1 changes nothing, from
// 0 to 2 lands WhatsApp between Viber and SMS, and 4 is out of range and leaves the list
// unchanged.
void TestCampaignsScreen::reorderRule_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<MessageChannelType>>("order");
    using T = MessageChannelType;
    QTest::newRow("first to the end") << 0 << 3 << QList<T>{T::viber, T::sms, T::whatsapp};
    QTest::newRow("last to the top") << 2 << 0 << QList<T>{T::sms, T::whatsapp, T::viber};
    QTest::newRow("first to the gap after it") << 0 << 1 << QList<T>{T::whatsapp, T::viber, T::sms};
    QTest::newRow("first before the last") << 0 << 2 << QList<T>{T::viber, T::whatsapp, T::sms};
    QTest::newRow("out of range") << 0 << 4 << QList<T>{T::whatsapp, T::viber, T::sms};
}

// The static rule works on a plain list, so no screen is needed.
void TestCampaignsScreen::reorderRule()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<MessageChannelType>, order);
    const Channels moved =
        MessagePreferencesScreen::_reorderChannels({kWhatsApp, kViber, kSms}, from, to);
    QCOMPARE(typesOf(moved), order);
}

// A toggle flips only enabled and keeps the type and the order. Toggling twice must give back a
// list equal to the start.
void TestCampaignsScreen::toggleTwice()
{
    const Channels start{kWhatsApp, kViber, kSms};
    const Channels once = MessagePreferencesScreen::_toggleChannel(start, 1);
    QCOMPARE(once[1].enabled(), false);
    QCOMPARE(once[1].order(), 1);
    QCOMPARE(once[1].type(), MessageChannelType::viber);
    QCOMPARE(MessagePreferencesScreen::_toggleChannel(once, 1), start);

    // The same through the row's switch.
    auto *screen = new MessagePreferencesScreen;
    _window->layout()->addWidget(screen);
    QTRY_VERIFY(!screen->isLoading());
    MessageChannelRow *row = screen->row(MessageChannelType::sms);
    QVERIFY(row);
    const bool before = row->channel().enabled();
    row->toggle()->click();
    QCOMPARE(screen->channels()[2].enabled(), !before);
    QCOMPARE(row->toggle()->isChecked(), !before);
    // The state label follows the new state at once, in English because init reset the locale.
    QCOMPARE(row->stateLabel()->text(), before ? QString("Disabled") : QString("Enabled"));
    row->toggle()->click();
    QCOMPARE(screen->channels()[2].enabled(), before);
    QCOMPARE(row->toggle()->isChecked(), before);
}

// Seeds the default order, moves the first channel to the end and saves. The model, the row
// widgets and the stored document must all agree afterwards.
void TestCampaignsScreen::storedReorder()
{
    awaitTask(_desk.store()
                  ->doc("users/" + _desk.ownerUid())
                  .update({{"messageChannels",
                            QVariantList{kWhatsApp.toJson(), kViber.toJson(), kSms.toJson()}}}));
    auto *screen = new MessagePreferencesScreen;
    _window->layout()->addWidget(screen);
    QTRY_VERIFY(!screen->isLoading());
    QCOMPARE(screen->list()->count(), 3);
    screen->moveChannel(0, 3);
    QCOMPARE(typesOf(screen->channels()),
             (QList<MessageChannelType>{MessageChannelType::viber, MessageChannelType::sms,
                                        MessageChannelType::whatsapp}));
    QCOMPARE(qobject_cast<MessageChannelRow *>(screen->list()->rowWidget(2))->channel().type(),
             MessageChannelType::whatsapp);
    screen->saveButton()->click();
    QVERIFY(screen->isSaving());
    // isVisibleTo checks against the screen itself, so the check holds whatever state the window
    // is in.
    QVERIFY(!screen->saveButton()->isVisibleTo(screen));
    QTRY_VERIFY(!screen->isSaving());
    QVERIFY(screen->saveButton()->isVisibleTo(screen));
    QTRY_VERIFY(screen_test::lastBar(_window.get()));
    QCOMPARE(screen_test::lastBar(_window.get())->message(),
             QStringLiteral("Settings saved successfully"));
    const QVariantList stored =
        _desk.data("users/" + _desk.ownerUid()).value("messageChannels").toList();
    QCOMPARE(stored.size(), 3);
    const QStringList types{"VIBER", "SMS", "WHATSAPP"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(stored[i].toMap().value("type").toString(), types[i]);
        // On save the stored order is renumbered 0, 1, 2 to match the new positions, and the types
        // are stored in upper case.
        QCOMPARE(stored[i].toMap().value("order").toLongLong(), i);
    }
}

// A save started while the list is still loading must leave the stored channels untouched, and the
// button stays disabled until the load ends.
void TestCampaignsScreen::saveBeforeLoad()
{
    const QVariantList before{kSms.toJson(), kWhatsApp.toJson(), kViber.toJson()};
    awaitTask(
        _desk.store()->doc("users/" + _desk.ownerUid()).update({{"messageChannels", before}}));
    auto *screen = new MessagePreferencesScreen;
    _window->layout()->addWidget(screen);
    QVERIFY(screen->isLoading());
    QVERIFY(!screen->saveButton()->isEnabled());
    // Called directly, because the disabled button cannot be clicked.
    awaitTask(screen->_saveMessageChannels());
    QTRY_VERIFY(!screen->isLoading());
    QVERIFY(screen->saveButton()->isEnabled());
    QCOMPARE(screen->channels().size(), 3);
    QCOMPARE(_desk.data("users/" + _desk.ownerUid()).value("messageChannels").toList(), before);
}

// Shoots the campaigns form in English, then after a publish click with no content so the field
// checks show, then in Croatian. The preferences screen follows with one channel toggled, in
// Croatian and then in English. Each shot after a locale change first waits for a button's text to
// change, so the retranslation has finished.
void TestCampaignsScreen::screenshots()
{
    openCampaigns();
    _campaigns->selectTemplate(_desk.activeTemplate());
    _campaigns->titleField()->setText(QStringLiteral("Spring offer"));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("campaigns-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    _campaigns->publishButton()->click();
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("campaigns-checks-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    _localization.setLocale(AppLocale(QStringLiteral("hr")));
    QTRY_COMPARE(_campaigns->publishButton()->text(), QStringLiteral("Objavi kampanju"));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("campaigns-hr"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    // The campaigns screen is deleted first, so only the preferences screen is in the window for
    // the next shots.
    delete _campaigns;

    auto *screen = new MessagePreferencesScreen;
    _window->layout()->addWidget(screen);
    QTRY_VERIFY(!screen->isLoading());
    screen->toggleChannel(1);
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("message-preferences-hr"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    _localization.setLocale(AppLocale(QStringLiteral("en")));
    QTRY_COMPARE(screen->saveButton()->text(), QStringLiteral("Save"));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("message-preferences-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
}

QTEST_MAIN(TestCampaignsScreen)
#include "tst_campaigns_screen.moc"
