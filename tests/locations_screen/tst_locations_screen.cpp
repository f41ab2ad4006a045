// The locations page against the seeded local backend, through the application's providers:
// the trimming rules of the add dialog, editing the desk's current location (address removed,
// the stored name follows), deleting the current location, a set-current pressed twice, a
// set-current whose preferences cannot be saved, a failed add (the nested "Error" dialog), a
// failed fetch (not shown as "No locations found"), the empty state, and screenshots of each
// (build/tests/locations-screen-screenshots).

#include "screen_test_helpers.h"
#include "seeded_desk.h"

#include "l10n/localization_provider.h"
#include "platform/preferences_store.h"
#include "providers/app_providers.h"
#include "providers/locations_provider.h"
#include "providers/user_data_provider.h"
#include "screens/locations/add_location_dialog.h"
#include "screens/locations/edit_location_dialog.h"
#include "screens/locations/locations_list.h"
#include "screens/locations/locations_screen.h"
#include "toolkit/badge.h"
#include "toolkit/button.h"
#include "toolkit/content_dialog.h"
#include "toolkit/empty_state.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/progress_ring.h"
#include "toolkit/text_box.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

using test_support::awaitTask;

namespace {

// Keys under which the preferences store keeps the current location; the tests read them to check
// what a set-current, an edit or a delete left on disk.
const QString kAddress = QStringLiteral("currentLocationAddress");
const QString kName = QStringLiteral("currentLocationName");
const QString kId = QStringLiteral("currentLocationId");

} // namespace

// Each test function gets a fresh shown window, and the providers are built only when a screen is
// first opened, then dropped in cleanup, so every function starts with its own first fetch. The
// seeded desk and its data live for the whole run, so `_names` gives the names and creation times
// a number that no earlier function used.
class TestLocationsScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void addTrimming_data();
    void addTrimming();
    void editCurrentEmptiesAddress();
    void deleteCurrentLocation();
    void setCurrentPressedTwice();
    void setCurrentFailure();
    void failedAdd();
    void failedFetch();
    void emptyState();
    void screenshots();

private:
    void startProviders();
    void openScreen();
    QString addLocation(const QString &name, const QVariant &address);
    LocationListItem *card(const QString &id) const;
    bool arm(const char *fault, const char *collection, int count);
    LocationsProvider *locations() const { return _providers->locations(); }

    QTemporaryDir _home;
    SeededDesk _desk{{QStringLiteral("--test-faults")}};
    LocalizationProvider _localization;
    std::unique_ptr<AppProviders> _providers;
    std::unique_ptr<QWidget> _window;
    QPointer<LocationsScreen> _screen;
    int _names = 0;
};

void TestLocationsScreen::initTestCase()
{
    // The preferences file is put under the temporary folder, which lets cleanup and
    // setCurrentFailure replace the "prefs" folder without touching any real preferences.
    qputenv("KIVORA_PREFERENCES_FILE", _home.filePath("prefs/prefs.json").toUtf8());
    QString why;
    // One desk serves every test function; a start failure stops the whole case with the desk's
    // reason.
    QVERIFY2(_desk.start(&why), qPrintable(why));
    awaitTask(platform::Auth::instance()->initialize());
    QVERIFY(platform::Auth::instance()->currentUser());
}

void TestLocationsScreen::init()
{
    // Cleared before each function so a current location set by an earlier one does not show as a
    // badge or pass a preferences check. English is restored because some functions switch to
    // Croatian.
    awaitTask(platform::PreferencesStore::instance().clear());
    _localization.setLocale(AppLocale(QStringLiteral("en")));
    _window = screen_test::shownWindow(&_localization, QSize(1000, 700));
    QVERIFY(_window);
}

void TestLocationsScreen::cleanup()
{
    // The window, with the screen laid out in it, is freed before the providers are unregistered
    // and freed.
    _window.reset();
    AppProviders::setInstance(nullptr);
    _providers.reset();
    QDir prefs(_home.filePath("prefs"));
    // setCurrentFailure leaves a plain file where the preferences folder belongs; it is swapped
    // back for a folder so later functions can save preferences again.
    if (QFileInfo(prefs.path()).isFile()) {
        QFile::remove(prefs.path());
        QDir().mkpath(prefs.path());
    }
}

// Fresh providers, as at a start of the desk: the user data loaded, then the locations fetched.
void TestLocationsScreen::startProviders()
{
    _providers = std::make_unique<AppProviders>();
    AppProviders::setInstance(_providers.get());
    awaitTask(_providers->userData()->loadUserData());
    QVERIFY(_providers->userData()->effectiveUserId());
    LocationsProvider *provider = locations();
    // Waits until the first fetch has finished, so the screen opens on a loaded list and not on a
    // loading state.
    QTRY_VERIFY(provider->isInitialized() && !provider->isLoading());
}

void TestLocationsScreen::openScreen()
{
    // Providers are made here, on first use, so that failedFetch can arm its fault before the
    // first fetch is sent.
    if (!_providers)
        startProviders();
    _screen = new LocationsScreen;
    _window->layout()->addWidget(_screen);
    // A page added to a shown window is shown on the next turn; nothing is clicked before.
    QTRY_VERIFY(_screen->isVisible());
}

QString TestLocationsScreen::addLocation(const QString &name, const QVariant &address)
{
    // The creation time adds the running counter so that two documents added in the same
    // millisecond still differ and order newest first: with now = T and `_names` going from 3 to
    // 4, the time is T + 4.
    QVariantMap data{{"name", name},
                     {"userId", _desk.ownerUid()},
                     {"created", QDateTime::currentMSecsSinceEpoch() + ++_names}};
    // An invalid QVariant leaves the field out entirely, so a location without an address can be
    // seeded.
    if (address.isValid())
        data.insert("address", address);
    // Writes straight to the desk's store, bypassing the screen. Tests call this before
    // openScreen, so the first fetch includes the document.
    return awaitTask(_desk.store()->collection("locations").add(data)).id();
}

LocationListItem *TestLocationsScreen::card(const QString &id) const
{
    // Null when there is no screen or no card for that id; the tests poll it with QTRY to wait for
    // a card to appear or disappear.
    return _screen ? _screen->list()->item(id) : nullptr;
}

bool TestLocationsScreen::arm(const char *fault, const char *collection, int count)
{
    // Arms a named fault on the desk's server for `count` requests on one collection, such as
    // "denyCommits" on "locations".
    return screen_test::arm(_desk.server().baseUrl(),
                            {{fault, {{"collection", collection}, {"count", count}}}});
}

void TestLocationsScreen::addTrimming_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QVariant>("storedAddress");
    // "%1" in a name is replaced by a fresh number at run time. An invalid storedAddress means the
    // document must have no address field. For example, "  Savska 3 " is stored as "Savska 3", and
    // a blank address is left out.
    QTest::newRow("blank name") << "   "
                                << "Ilica 5" << false << "" << QVariant();
    QTest::newRow("name with spaces") << "  Gym %1  "
                                      << "  Savska 3 " << true << "Gym %1" << QVariant("Savska 3");
    QTest::newRow("blank address") << "Annex %1"
                                   << "  " << true << "Annex %1" << QVariant();
}

void TestLocationsScreen::addTrimming()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(bool, enabled);
    QFETCH(QString, storedName);
    QFETCH(QVariant, storedAddress);
    const int n = ++_names;
    // The same number goes into the typed name and the expected stored name, so "  Gym %1  " with
    // n = 7 expects "Gym 7".
    name = name.contains("%1") ? name.arg(n) : name;
    storedName = storedName.contains("%1") ? storedName.arg(n) : storedName;
    openScreen();
    QTRY_COMPARE(_screen->content(), LocationsScreen::Content::List);
    _screen->addButton()->click();
    auto *dialog = qobject_cast<AddLocationDialog *>(screen_test::topDialog(_window.get()));
    QVERIFY(dialog);
    // The add button is disabled before anything is typed.
    QVERIFY(!dialog->mainButton()->isEnabled());
    dialog->nameField()->setText(name);
    dialog->addressField()->setText(address);
    QCOMPARE(dialog->mainButton()->isEnabled(), enabled);
    // A disabled row ends here; there is nothing to submit.
    if (!enabled)
        return;
    dialog->mainButton()->click();
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));
    QTRY_VERIFY(screen_test::lastBar(_window.get()));
    QCOMPARE(screen_test::lastBar(_window.get())->message(),
             QStringLiteral("Location added successfully"));
    QTRY_COMPARE(_screen->content(), LocationsScreen::Content::List);
    // Newest first.
    const Location first = locations()->locations().first();
    QCOMPARE(first.name(), storedName);
    // The list's top card must be the same document as the provider's newest location.
    QCOMPARE(_screen->list()->items().first()->location().id(), first.id());
    const QVariantMap stored = _desk.data("locations/" + first.id());
    QCOMPARE(stored.value("name").toString(), storedName);
    QCOMPARE(stored.value("address"), storedAddress);
    // `value("address")` gives an invalid QVariant both for a missing field and for a null one, so
    // the presence of the key is checked separately.
    QCOMPARE(stored.contains("address"), storedAddress.isValid());
}

void TestLocationsScreen::editCurrentEmptiesAddress()
{
    const QString id = addLocation(QStringLiteral("Front %1").arg(++_names), "Trg 1");
    openScreen();
    QTRY_VERIFY(card(id));
    // The current location is set through the card's own button, which also writes the address
    // into the preferences.
    card(id)->setCurrentButton()->click();
    QTRY_VERIFY(locations()->isCurrentLocation(id));
    QCOMPARE(platform::PreferencesStore::instance().getString(kAddress), QString("Trg 1"));
    // The badge is polled because the card updates after the provider reports the new current
    // location; the set-current button must then be hidden.
    QTRY_VERIFY(card(id)->currentBadge()->isVisibleTo(card(id)));
    QVERIFY(!card(id)->setCurrentButton()->isVisibleTo(card(id)));

    card(id)->editButton()->click();
    auto *dialog = qobject_cast<EditLocationDialog *>(screen_test::topDialog(_window.get()));
    QVERIFY(dialog);
    QCOMPARE(dialog->addressField()->text(), QStringLiteral("Trg 1"));
    // Name and address are entered as a user would; the name is expected to come back trimmed.
    dialog->nameField()->setText(QStringLiteral(" Front desk "));
    dialog->addressField()->setText(QString());
    dialog->mainButton()->click();
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));
    QTRY_VERIFY(screen_test::lastBar(_window.get()));
    QCOMPARE(screen_test::lastBar(_window.get())->message(),
             QStringLiteral("Location updated successfully"));
    const QVariantMap stored = _desk.data("locations/" + id);
    QCOMPARE(stored.value("name").toString(), QStringLiteral("Front desk"));
    QVERIFY(!stored.contains("address"));
    // Clearing the address removes its key from the preferences rather than storing an empty
    // string, while the stored name follows the edit.
    QVERIFY(!platform::PreferencesStore::instance().containsKey(kAddress));
    QCOMPARE(platform::PreferencesStore::instance().getString(kName), QString("Front desk"));
    QCOMPARE(locations()->currentLocationName(), QString("Front desk"));
    QTRY_VERIFY(card(id));
    QCOMPARE(card(id)->title(), QStringLiteral("Front desk"));
    QVERIFY(card(id)->currentBadge()->isVisibleTo(card(id)));
}

void TestLocationsScreen::deleteCurrentLocation()
{
    const QString id = addLocation(QStringLiteral("Closing %1").arg(++_names), QVariant());
    openScreen();
    QTRY_VERIFY(card(id));
    // Here the current location is set through the provider directly, not the button, before the
    // delete is confirmed in the dialog.
    awaitTask(locations()->setCurrentLocation(id, card(id)->location().name()));
    card(id)->deleteButton()->click();
    QTRY_VERIFY(screen_test::topDialog(_window.get()));
    screen_test::button(screen_test::topDialog(_window.get()), "Delete")->click();
    QTRY_VERIFY(!card(id));
    QTRY_VERIFY(screen_test::lastBar(_window.get()));
    QCOMPARE(screen_test::lastBar(_window.get())->message(),
             QStringLiteral("Location deleted successfully"));
    // Deleting the current location clears it from the provider and removes its key from the
    // preferences.
    QVERIFY(!locations()->currentLocationId());
    QVERIFY(!platform::PreferencesStore::instance().containsKey(kId));
    // `_desk.data` gives an empty map once the document is gone from the store.
    QVERIFY(_desk.data("locations/" + id).isEmpty());
    for (LocationListItem *item : _screen->list()->items())
        QVERIFY(!item->currentBadge()->isVisibleTo(item));
}

void TestLocationsScreen::setCurrentPressedTwice()
{
    const QString id = addLocation(QStringLiteral("Twice %1").arg(++_names), "Vlaška 7");
    openScreen();
    QTRY_VERIFY(card(id));
    // Counts the provider's current-location emissions; two presses must produce exactly one.
    QSignalSpy changes(locations(), &LocationsProvider::currentLocationStream);
    LocationListItem *item = card(id);
    toolkit::Button *setCurrent = item->setCurrentButton();
    // Two quick presses where the button is, through the window as a user's would arrive.
    _screen->list()->ensureWidgetVisible(item);
    QTRY_VERIFY(setCurrent->isVisible());
    const QPoint at = setCurrent->mapTo(_window.get(), setCurrent->rect().center());
    QTest::mouseClick(_window->windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseClick(_window->windowHandle(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!item->isSettingCurrent());
    // The extra wait after the busy state ends gives a late second emission time to reach the spy.
    QTest::qWait(100);
    QCOMPARE(changes.count(), 1);
    QVERIFY(locations()->isCurrentLocation(id));
    QTRY_VERIFY(screen_test::lastBar(_window.get()));
    QCOMPARE(screen_test::lastBar(_window.get())->title(), QStringLiteral("Success"));
    QCOMPARE(screen_test::lastBar(_window.get())->message(),
             QStringLiteral("Current location set to ") + item->title());
    QVERIFY(!item->settingRing()->isVisibleTo(item));
}

void TestLocationsScreen::setCurrentFailure()
{
    const QString id = addLocation(QStringLiteral("Unsaved %1").arg(++_names), QVariant());
    openScreen();
    QTRY_VERIFY(card(id));
    // A file where the preferences' folder should be: no change can reach the disk.
    const QString folder = _home.filePath("prefs");
    // The folder is replaced by a plain file of the same name, so saving the preferences fails.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Switching to Croatian before the click puts the bar's title and prefix in Croatian; the
    // nested exception texts inside the message stay in English.
    _localization.setLocale(AppLocale(QStringLiteral("hr")));
    card(id)->setCurrentButton()->click();
    QTRY_VERIFY(!card(id)->isSettingCurrent());
    QTRY_VERIFY(screen_test::lastBar(_window.get()));
    QCOMPARE(screen_test::lastBar(_window.get())->title(), QStringLiteral("Greška"));
    QCOMPARE(screen_test::lastBar(_window.get())->message(),
             QStringLiteral("Neuspjelo postavljanje trenutne lokacije: Exception: Failed to set "
                            "current location: Exception: The preferences could not be saved"));
    // After the failure the location is not current, and the card still offers its set-current
    // button.
    QVERIFY(!locations()->isCurrentLocation(id));
    QVERIFY(card(id)->setCurrentButton()->isVisibleTo(card(id)));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("locations-set-current-failure-hr"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
}

void TestLocationsScreen::failedAdd()
{
    openScreen();
    QTRY_COMPARE(_screen->content(), LocationsScreen::Content::List);
    _screen->addButton()->click();
    auto *dialog = qobject_cast<AddLocationDialog *>(screen_test::topDialog(_window.get()));
    QVERIFY(dialog);
    dialog->nameField()->setText(QStringLiteral("Refused"));
    dialog->addressField()->setText(QStringLiteral("Nowhere 1"));
    // Armed after the fields are filled and just before the click, so only the save's commit is
    // refused.
    QVERIFY(arm("denyCommits", "locations", 1));
    dialog->mainButton()->click();
    // The error opens as a second dialog on top of the add dialog, not in place of it.
    QTRY_VERIFY(screen_test::topDialog(_window.get()) &&
                screen_test::topDialog(_window.get()) != dialog);
    toolkit::ContentDialog *error = screen_test::topDialog(_window.get());
    QCOMPARE(error->objectName(), QStringLiteral("locationErrorDialog"));
    auto *text = error->findChild<QLabel *>(QString(), Qt::FindChildrenRecursively);
    QVERIFY(text);
    bool found = false;
    // Only the prefix is checked, since the rest of the text comes from the server's refusal.
    for (QLabel *label : error->findChildren<QLabel *>())
        found = found || label->text().startsWith("Failed to add location: ");
    QVERIFY(found);
    QVERIFY(!dialog->isSaving());
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("locations-add-failed-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    // Closing the error returns to the add dialog with both fields kept and the button enabled, so
    // the user can try again or cancel.
    screen_test::button(error, "Close")->click();
    QTRY_COMPARE(screen_test::topDialog(_window.get()), dialog);
    QCOMPARE(dialog->nameField()->text(), QStringLiteral("Refused"));
    QCOMPARE(dialog->addressField()->text(), QStringLiteral("Nowhere 1"));
    QVERIFY(dialog->mainButton()->isEnabled());
    dialog->cancelButton()->click();
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));
}

void TestLocationsScreen::failedFetch()
{
    // Armed before openScreen creates the providers, so their first fetch is refused; the count of
    // 1 lets the retry succeed.
    QVERIFY(arm("denyQueries", "locations", 1));
    openScreen();
    // A failed fetch shows the error content, not the empty state.
    QTRY_COMPARE(_screen->content(), LocationsScreen::Content::Error);
    QVERIFY2(_screen->errorBar()->message().startsWith("Failed to fetch locations: "),
             qPrintable(_screen->errorBar()->message()));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("locations-fetch-failed-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    _screen->retryButton()->click();
    QTRY_COMPARE(_screen->content(), LocationsScreen::Content::List);
    // After a successful retry the provider keeps no error.
    QVERIFY(!locations()->error());
}

void TestLocationsScreen::emptyState()
{
    // Every location of the owner is removed directly in the store, so the first fetch returns
    // none.
    const platform::QuerySnapshot all = awaitTask(
        _desk.store()->collection("locations").whereEqualTo("userId", _desk.ownerUid()).get());
    for (const platform::DocumentSnapshot &document : all.docs)
        awaitTask(_desk.store()->doc("locations/" + document.id()).remove());
    _localization.setLocale(AppLocale(QStringLiteral("hr")));
    openScreen();
    QTRY_COMPARE(_screen->content(), LocationsScreen::Content::Empty);
    QCOMPARE(_screen->emptyState()->title(), QStringLiteral("Nema pronađenih lokacija"));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("locations-empty-hr"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    // Seeded again for the screenshots.
    addLocation(QStringLiteral("Main studio"), "Ilica 1, Zagreb");
    addLocation(QStringLiteral("Riverside"), QVariant());
}

void TestLocationsScreen::screenshots()
{
    openScreen();
    QTRY_COMPARE(_screen->content(), LocationsScreen::Content::List);
    LocationListItem *first = _screen->list()->items().first();
    // Setting the first card's location as current, with its address, puts the badge into the
    // screenshots.
    awaitTask(locations()->setCurrentLocation(first->location().id(), first->location().name(),
                                              first->location().address()));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("locations-list-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    _localization.setLocale(AppLocale(QStringLiteral("hr")));
    // Waits for the button text to follow the new locale before the shot.
    QTRY_COMPARE(_screen->addButton()->text(), QStringLiteral("Dodaj lokaciju"));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("locations-list-hr"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    _screen->addButton()->click();
    QVERIFY(screen_test::topDialog(_window.get()));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("locations-add-dialog-hr"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    // Rejecting closes the dialog without saving; the next step waits until no dialog remains.
    screen_test::topDialog(_window.get())->reject();
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));
    _localization.setLocale(AppLocale(QStringLiteral("en")));
    QTRY_COMPARE(_screen->addButton()->text(), QStringLiteral("Add Location"));
    first->editButton()->click();
    QVERIFY(screen_test::topDialog(_window.get()));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("locations-edit-dialog-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    screen_test::topDialog(_window.get())->reject();
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));
    first->deleteButton()->click();
    QTRY_VERIFY(screen_test::topDialog(_window.get()));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("locations-delete-confirm-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    screen_test::topDialog(_window.get())->reject();
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));
}

QTEST_MAIN(TestLocationsScreen)
#include "tst_locations_screen.moc"
