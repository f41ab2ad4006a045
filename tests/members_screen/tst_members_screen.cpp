// The members page against the real devserver, reached as the desk reaches it (the router's
// "/members" inside the signed-in shell): the live first page and its count, further pages, the
// template filter and default, the search through the devserver's search endpoint, the polling
// cost rule, the failures and a screenshot. The member maps of search hits are checked as a
// table.

#include "router_shell_fixture.h"

#include "platform/firestore/firestore.h"
#include "platform/firestore/timestamp.h"
#include "platform/preferences_store.h"
#include "platform/search/search_client.h"
#include "screens/login/login_screen.h"
#include "screens/login/sign_in_form.h"
#include "screens/members/components/hoverable_row.h"
#include "screens/members/components/member_table.h"
#include "screens/members/components/search_box.h"
#include "screens/members/member_maps.h"
#include "screens/members/members_screen.h"
#include "services/default_template_service.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/text_box.h"

#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

using test_support::awaitTask;

namespace {

constexpr int kTimeout = 20000;
const QString kT = QStringLiteral("tGold");
const QString kOther = QStringLiteral("tSilver");

} // namespace

class TestMembersScreen : public QObject
{
    Q_OBJECT

    RouterShellFixture _f;
    std::vector<std::string> _seeded;
    qint64 _clock = 1767225600000; // 2026-01-01, in ms

    MembersScreen *page() const
    {
        return _f.router ? qobject_cast<MembersScreen *>(_f.router->currentPage()) : nullptr;
    }

    toolkit::InfoBar *lastBar() const
    {
        toolkit::InfoBarHost *host = toolkit::InfoBarHost::find(_f.root.get());
        return host && !host->bars().isEmpty() ? host->bars().last() : nullptr;
    }

    void closeBars()
    {
        if (toolkit::InfoBarHost *host = toolkit::InfoBarHost::find(_f.root.get())) {
            for (toolkit::InfoBar *bar : host->bars())
                delete bar;
        }
    }

    // A member of the owner, each newer than the one before; its id.
    std::string putMember(const std::string &name, const QString &templateId,
                          const std::string &owner = {})
    {
        const std::string id = "m" + std::to_string(_seeded.size() + 1000);
        _clock += 60000;
        const Json fields = {{"name", {{"stringValue", name}}},
                             {"phone", {{"stringValue", "+385 91 " + id}}},
                             {"templateId", {{"stringValue", templateId.toStdString()}}},
                             {"userId", {{"stringValue", owner.empty() ? _f.ownerUid : owner}}},
                             {"created", {{"integerValue", std::to_string(_clock)}}}};
        // Another account's member is planted past the rules, as that account would write it.
        StoreClient *writer = owner.empty() ? _f.store : _f.admin.get();
        if (writer->put("members/" + id, fields).status != 200)
            return {};
        _seeded.push_back(id);
        return id;
    }

    void removeMembers()
    {
        for (const std::string &id : _seeded)
            _f.admin->call("DELETE", _f.admin->documentsUrl("/members/" + id));
        _seeded.clear();
    }

    static void setDefaultTemplate(const QString &id)
    {
        awaitTask(DefaultTemplateService::setDefaultTemplate(
            {{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("Gold")}}));
    }

    // A new members page, started and showing its first page.
    MembersScreen *openMembers()
    {
        _f.router->go(QStringLiteral("/templates"));
        _f.router->go(QStringLiteral("/members"));
        if (!QTest::qWaitFor([this] { return page() && page()->isVisible(); }, kTimeout))
            return nullptr;
        if (!QTest::qWaitFor([this] { return page()->isInitialized() && !page()->isLoading(); },
                             kTimeout))
            return nullptr;
        return page();
    }

    static QStringList names(const QList<QVariantMap> &members)
    {
        QStringList out;
        for (const QVariantMap &m : members)
            out << m.value(QStringLiteral("name")).toString();
        return out;
    }

    static void type(MembersScreen *screen, const QString &text)
    {
        screen->searchBox()->textBox()->setText(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_f.start());
        // The search client reaches the devserver's search endpoint with the project's key.
        qputenv("KIVORA_SEARCH_HOST", _f.backend.server.baseUrl().toUtf8());
        qputenv("KIVORA_SEARCH_API_KEY", kTestWebApiKey);
        qputenv("KIVORA_SEARCH_APP_ID", "kivora-test");
        QVERIFY(_f.putTemplate(kT.toStdString(), "Gold", ""));
        QVERIFY(_f.putTemplate(kOther.toStdString(), "Silver", ""));
        _f.startApp();
        // A short poll, so that a change made elsewhere shows within a second.
        platform::Firestore::instance()->setDefaultPollInterval(200);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen *>(_f.router->currentPage()), kTimeout);
        SignInForm *form = qobject_cast<LoginScreen *>(_f.router->currentPage())->signInForm();
        form->emailBox()->setText(QString::fromLatin1(BackendFixture::kEmail));
        form->passwordBox()->setText(QString::fromLatin1(BackendFixture::kPassword));
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(_f.signedIn(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(_f.router->location() != QLatin1String("/login"), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!_f.userData()->isLoading() && _f.userData()->effectiveUserId(),
                                 kTimeout);
    }

    void init()
    {
        removeMembers();
        awaitTask(platform::PreferencesStore::instance().clear());
        closeBars();
    }

    void cleanupTestCase()
    {
        removeMembers();
        _f.stopApp();
    }

    // No template chosen: nothing shown, and a typed query searches nothing.
    void withoutTemplateNothingIsShownOrSearched()
    {
        for (int i = 0; i < 3; ++i)
            QVERIFY(!putMember("Ana " + std::to_string(i), kT).empty());
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->totalCount(), 3, kTimeout);
        QCOMPARE(screen->members().size(), 3);
        QVERIFY(screen->filteredMembers().isEmpty());
        QVERIFY(screen->memberTable()->showsEmptyText());
        QCOMPARE(screen->memberTable()->emptyLabel()->text(), QStringLiteral("No members found"));
        QCOMPARE(screen->totalLabel()->text(), QStringLiteral("Total: 3 members"));
        QVERIFY(screen->searcher());
        const platform::SearchClient *first = screen->searcher();
        type(screen, QStringLiteral("Ana"));
        QCOMPARE(screen->searcher(), first); // no client for the query
        QTest::qWait(400);
        QVERIFY(!screen->searcher()->isRequestInFlight());
        QVERIFY(screen->searcher()->query().isEmpty());
        QVERIFY(screen->filteredMembers().isEmpty());
    }

    // 12 members, 7 of the template among the newest 10: the first page shows those 7 and counts
    // all 10; a further page keeps the filter.
    void furtherPageKeepsTheTemplateFilter()
    {
        QVERIFY(!putMember("Old gold", kT).empty());
        QVERIFY(!putMember("Old silver", kOther).empty());
        for (int i = 0; i < 10; ++i)
            QVERIFY(!putMember("New " + std::to_string(i), i < 7 ? kT : kOther).empty());
        setDefaultTemplate(kT);
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->filteredMembers().size(), 7, kTimeout);
        QCOMPARE(screen->selectedTemplateId(), std::optional<QString>(kT));
        QCOMPARE(screen->templateFilter()->value().toString(), kT);
        QTRY_COMPARE_WITH_TIMEOUT(screen->totalCount(), 12, kTimeout);
        QVERIFY(screen->loadMoreButton()->isVisible());
        QCOMPARE(screen->loadMoreButton()->text(), QStringLiteral("Load more members (10 of 12)"));
        QCOMPARE(screen->memberTable()->rows().size(), 7);
        QCOMPARE(names(screen->filteredMembers()).first(), QStringLiteral("New 6"));

        QTest::mouseClick(screen->loadMoreButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(screen->members().size(), 12, kTimeout);
        QVERIFY(!screen->isLoading());
        QVERIFY(!screen->hasMore());
        QVERIFY(!screen->loadMoreButton()->isVisible());
        QCOMPARE(screen->filteredMembers().size(), 8);
        for (const QVariantMap &m : screen->filteredMembers())
            QCOMPARE(m.value(QStringLiteral("templateId")).toString(), kT);
        QCOMPARE(names(screen->filteredMembers()).last(), QStringLiteral("Old gold"));

        // Another template chosen: filtered locally and stored as the desk's default.
        Q_EMIT screen->templateFilter()->valueSelected(kOther);
        QCOMPARE(screen->filteredMembers().size(), 4);
        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(DefaultTemplateService::getDefaultTemplateId()),
                                  std::optional<QString>(kOther), kTimeout);
    }

    // Exactly one full page: more may follow; the further page is empty and only ends that.
    void exactlyOnePage()
    {
        for (int i = 0; i < 10; ++i)
            QVERIFY(!putMember("Member " + std::to_string(i), kT).empty());
        setDefaultTemplate(kT);
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->filteredMembers().size(), 10, kTimeout);
        QVERIFY(screen->hasMore());
        QVERIFY(screen->loadMoreButton()->isVisible());
        screen->loadNextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->hasMore(), kTimeout);
        QCOMPARE(screen->members().size(), 10);
        QVERIFY(!screen->loadMoreButton()->isVisible());
        QVERIFY(!lastBar());
    }

    // A member added and one edited elsewhere show on the first page again within one poll; the
    // loaded further page is dropped.
    void changesMadeElsewhereShow()
    {
        for (int i = 0; i < 12; ++i)
            QVERIFY(!putMember("Member " + std::to_string(i), kT).empty());
        setDefaultTemplate(kT);
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->filteredMembers().size(), 10, kTimeout);
        screen->loadNextPage();
        QTRY_COMPARE_WITH_TIMEOUT(screen->members().size(), 12, kTimeout);

        const QList<HoverableRow *> before = screen->memberTable()->rows();
        QCOMPARE(before.size(), 12);

        const std::string added = putMember("Zora Added", kT);
        QTRY_COMPARE_WITH_TIMEOUT(names(screen->filteredMembers()).value(0),
                                  QStringLiteral("Zora Added"), 5000);
        QCOMPARE(screen->members().size(), 10);
        QVERIFY(screen->hasMore());
        // The rows of the members still shown are kept, moved down below the new one.
        const QList<HoverableRow *> after = screen->memberTable()->rows();
        QCOMPARE(after.size(), 10);
        QCOMPARE(after.mid(1), before.mid(0, 9));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (qsizetype i = 1; i < after.size(); ++i)
                    if (after.at(i - 1)->y() >= after.at(i)->y())
                        return false;
                return true;
            }(),
            kTimeout);

        Json fields = {{"name", {{"stringValue", "Zora Edited"}}},
                       {"templateId", {{"stringValue", kT.toStdString()}}},
                       {"userId", {{"stringValue", _f.ownerUid}}},
                       {"created", {{"integerValue", std::to_string(_clock)}}}};
        QCOMPARE(_f.store->put("members/" + added, fields).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(names(screen->filteredMembers()).value(0),
                                  QStringLiteral("Zora Edited"), 5000);
        QCOMPARE(screen->memberTable()->rows().size(), 10);
        // The edited member's row is made anew with its new name; the others stay.
        const QList<HoverableRow *> edited = screen->memberTable()->rows();
        QCOMPARE(edited.mid(1), after.mid(1));
        QStringList texts;
        for (const QLabel *label : edited.first()->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("Zora Edited")), qPrintable(texts.join('|')));
    }

    // "Total: N members" follows the list: a member added (also one whose pass then failed,
    // which the dialog's callback never reports) or deleted elsewhere is counted at once.
    void theTotalFollowsTheList()
    {
        for (int i = 0; i < 3; ++i)
            QVERIFY(!putMember("Counted " + std::to_string(i), kT).empty());
        setDefaultTemplate(kT);
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->totalCount(), 3, kTimeout);
        const std::string added = putMember("Counted later", kT);
        QTRY_COMPARE_WITH_TIMEOUT(screen->filteredMembers().size(), 4, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(screen->totalCount(), 4, kTimeout);
        QCOMPARE(
            _f.store->call("DELETE", _f.store->documentsUrl("/members/" + _seeded.front())).status,
            200);
        QTRY_COMPARE_WITH_TIMEOUT(screen->filteredMembers().size(), 3, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(screen->totalCount(), 3, kTimeout);
        QCOMPARE(screen->totalLabel()->text(), QStringLiteral("Total: 3 members"));
    }

    // A stored default the account does not have (chosen while another account was signed in)
    // is none: the filter shows nothing chosen and the list shows no member by it.
    void aDefaultTheAccountDoesNotHaveIsNone()
    {
        QVERIFY(!putMember("Foreign filter", "tElsewhere").empty());
        QVERIFY(!putMember("Gold member", kT).empty());
        setDefaultTemplate(QStringLiteral("tElsewhere"));
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->totalCount(), 2, kTimeout);
        QTest::qWait(500); // the default and the templates have been read
        QCOMPARE(screen->selectedTemplateId(), std::nullopt);
        QVERIFY(screen->filteredMembers().isEmpty());
        QVERIFY(!screen->templateFilter()->value().isValid());
    }

    // The polling cost rule: the store's interval in front, a longer one while the window is
    // hidden, none while the page is not shown; resuming unchanged keeps the further pages.
    void pollingFollowsVisibility()
    {
        for (int i = 0; i < 12; ++i)
            QVERIFY(!putMember("Member " + std::to_string(i), kT).empty());
        setDefaultTemplate(kT);
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->listenerIntervalMs(), std::optional<int>(0), kTimeout);
        screen->loadNextPage();
        QTRY_COMPARE_WITH_TIMEOUT(screen->members().size(), 12, kTimeout);

        _f.root->hide();
        QTRY_COMPARE_WITH_TIMEOUT(screen->listenerIntervalMs(),
                                  std::optional<int>(MembersScreen::kBackgroundPollMs), kTimeout);
        _f.root->show();
        QTRY_COMPARE_WITH_TIMEOUT(screen->listenerIntervalMs(), std::optional<int>(0), kTimeout);

        screen->hide();
        QTRY_COMPARE_WITH_TIMEOUT(screen->listenerIntervalMs(), std::nullopt, kTimeout);
        screen->show();
        QTRY_COMPARE_WITH_TIMEOUT(screen->listenerIntervalMs(), std::optional<int>(0), kTimeout);
        QTest::qWait(600);
        QCOMPARE(screen->members().size(), 12);
    }

    // A typed query with the template: the account's and the template's facets; hits shown, no
    // hits "No members found"; clearing shows the loaded members and no late answer.
    void searchWithTemplate()
    {
        QVERIFY(!putMember("Ana Old", kT).empty());
        for (int i = 0; i < 10; ++i)
            QVERIFY(!putMember((i % 2 ? "Ana " : "Ivo ") + std::to_string(i), i < 8 ? kT : kOther)
                         .empty());
        QVERIFY(!putMember("Ana Elsewhere", kT, "someone-else").empty());
        setDefaultTemplate(kT);
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->filteredMembers().size(), 8, kTimeout);

        type(screen, QStringLiteral("ana"));
        QVERIFY(screen->searcher());
        QCOMPARE(screen->searcher()->facetFilters(),
                 QStringList({QStringLiteral("userId:") + QString::fromStdString(_f.ownerUid),
                              QStringLiteral("templateId:") + kT}));
        const QJsonObject body =
            QJsonDocument::fromJson(screen->searcher()->requestBody(QStringLiteral("ana")))
                .object();
        QCOMPARE(body.value(QStringLiteral("query")).toString(), QStringLiteral("ana"));
        QCOMPARE(body.value(QStringLiteral("clickAnalytics")).toBool(), true);
        QVERIFY(!screen->loadMoreButton()->isVisible());
        // Ana 1, 3, 5, 7 and Ana Old: the template's and the account's only.
        QTRY_COMPARE_WITH_TIMEOUT(screen->filteredMembers().size(), 5, kTimeout);
        for (const QVariantMap &m : screen->filteredMembers()) {
            QVERIFY(m.value(QStringLiteral("name")).toString().startsWith(QLatin1String("Ana")));
            QVERIFY(m.value(QStringLiteral("id")).toString().startsWith(QLatin1Char('m')));
        }
        QVERIFY(!names(screen->filteredMembers()).contains(QStringLiteral("Ana Elsewhere")));

        type(screen, QStringLiteral("nobody"));
        QTRY_VERIFY_WITH_TIMEOUT(screen->filteredMembers().isEmpty(), kTimeout);
        QVERIFY(screen->memberTable()->showsEmptyText());

        // Clearing: the loaded first page, filtered; the service's answer for the empty query
        // (all nine of the template, "Ana Old" among them) never replaces it.
        type(screen, QStringLiteral("ana"));
        QTest::qWait(50);
        QTest::mouseClick(screen->searchBox()->clearButton(), Qt::LeftButton);
        QVERIFY(screen->searchQuery().isEmpty());
        QVERIFY(screen->searchBox()->text().isEmpty());
        QCOMPARE(screen->filteredMembers().size(), 8);
        QTest::qWait(800);
        QCOMPARE(screen->filteredMembers().size(), 8);
        QVERIFY(!names(screen->filteredMembers()).contains(QStringLiteral("Ana Old")));
        QVERIFY(screen->loadMoreButton()->isVisible());
    }

    // A search answer that comes after a newer query, or after the field was emptied, is not
    // shown: the previous request is aborted and only the newest answer applies.
    void onlyTheNewestAnswerApplies()
    {
        for (int i = 0; i < 4; ++i)
            QVERIFY(!putMember((i % 2 ? "Ana " : "Ivo ") + std::to_string(i), kT).empty());
        setDefaultTemplate(kT);
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        type(screen, QStringLiteral("ana"));
        platform::SearchClient *old = screen->searcher();
        QTRY_VERIFY_WITH_TIMEOUT(old->isRequestInFlight() || screen->filteredMembers().size() == 2,
                                 kTimeout);
        type(screen, QStringLiteral("ivo"));
        QVERIFY(screen->searcher() != old);
        QTRY_COMPARE_WITH_TIMEOUT(names(screen->filteredMembers()),
                                  QStringList({QStringLiteral("Ivo 2"), QStringLiteral("Ivo 0")}),
                                  kTimeout);
        QTest::qWait(400);
        QCOMPARE(names(screen->filteredMembers()),
                 QStringList({QStringLiteral("Ivo 2"), QStringLiteral("Ivo 0")}));
    }

    void hitsBecomeMemberMaps_data()
    {
        QTest::addColumn<QVariantMap>("hit");
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<QVariant>("created");
        const platform::Timestamp digits{1767225600, 123000000};
        QTest::newRow("digits") << QVariantMap{{"objectID", "a"}, {"created", "1767225600123"}}
                                << QVariant("a") << QVariant::fromValue(digits);
        const platform::Timestamp instant{1767258000, 0};
        QTest::newRow("date-time text")
            << QVariantMap{{"objectID", "b"}, {"created", "2026-01-01T09:00:00Z"}} << QVariant("b")
            << QVariant::fromValue(instant);
        QTest::newRow("junk stays") << QVariantMap{{"objectID", "c"}, {"created", "soon"}}
                                    << QVariant("c") << QVariant("soon");
        QTest::newRow("number untouched") << QVariantMap{{"objectID", "d"}, {"created", qint64(42)}}
                                          << QVariant("d") << QVariant(qint64(42));
        QTest::newRow("no objectID")
            << QVariantMap{{"name", "Ana"}} << QVariant::fromValue(nullptr) << QVariant();
    }

    void hitsBecomeMemberMaps()
    {
        QFETCH(QVariantMap, hit);
        QFETCH(QVariant, id);
        QFETCH(QVariant, created);
        const QVariantMap member = MemberMaps::fromHit(hit);
        QCOMPARE(member.value(QStringLiteral("id")), id);
        QCOMPARE(member.value(QStringLiteral("created")), created);
        for (auto it = hit.cbegin(); it != hit.cend(); ++it) {
            if (it.key() != QLatin1String("created"))
                QCOMPARE(member.value(it.key()), it.value());
        }
    }

    // A row without an id says so instead of going anywhere; a row with one opens the member.
    void rowClicks()
    {
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        // A table of its own on the page: the page's live list does not rebuild it.
        auto *table = new MemberTable(screen);
        table->setGeometry(0, 0, 800, 300);
        table->show();
        table->raise();
        table->setMembers(
            {MemberMaps::fromHit({{"name", "No id"}}), {{"id", "m42"}, {"name", "Ivo"}}});
        QCOMPARE(table->rows().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(table->rows().at(0)->isVisible(), kTimeout);
        // Two rows in a taller table stay right under its header instead of spreading out.
        const int firstTop = table->rows().at(0)->mapTo(table, QPoint()).y();
        QVERIFY2(firstTop <= 48, qPrintable(QString::number(firstTop)));
        QCOMPARE(table->rows().at(1)->mapTo(table, QPoint()).y(),
                 firstTop + table->rows().at(0)->height());
        QTest::mouseClick(table->rows().at(0), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(lastBar(), kTimeout);
        QCOMPARE(lastBar()->message(), QStringLiteral("Error: Member ID is missing"));
        QCOMPARE(_f.router->location(), QStringLiteral("/members"));
        QTest::mouseClick(table->rows().at(1), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(_f.router->location(), QStringLiteral("/members/m42"), kTimeout);
    }

    // A failed further page shows its bar; a failed count only leaves the total as it was.
    void failures()
    {
        for (int i = 0; i < 11; ++i)
            QVERIFY(!putMember("Member " + std::to_string(i), kT).empty());
        setDefaultTemplate(kT);
        // Refusals: an outage (503) would be answered from the local cache. Every count is
        // refused, also the one a first page answered anew from the store asks for.
        QVERIFY(_f.armFault("denyAggregations", "members", 100));
        platform::Firestore::instance()->setDefaultPollInterval(600000);
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        // The previous test's member page may have left its own bar behind.
        closeBars();
        QTRY_COMPARE_WITH_TIMEOUT(screen->members().size(), 10, kTimeout);
        QTest::qWait(300);
        QCOMPARE(screen->totalCount(), 0);
        QVERIFY(!lastBar());
        QVERIFY(_f.armFault("denyAggregations", "members", 0));
        QVERIFY(_f.armFault("denyQueries", "members", 1));
        screen->loadNextPage();
        QTRY_VERIFY_WITH_TIMEOUT(lastBar(), kTimeout);
        QVERIFY(lastBar()->message().startsWith(QLatin1String("Failed to load more members: ")));
        QCOMPARE(lastBar()->title(), QStringLiteral("Error"));
        QVERIFY(!screen->isLoading());
        QCOMPARE(screen->members().size(), 10);
        platform::Firestore::instance()->setDefaultPollInterval(200);
    }

    // Closed while its first page, its count and a further page are on their way: nothing of
    // them arrives, no bar is shown.
    void closedInFlight()
    {
        for (int i = 0; i < 11; ++i)
            QVERIFY(!putMember("Member " + std::to_string(i), kT).empty());
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        QPointer<MembersScreen> guard(screen);
        screen->loadNextPage();
        type(screen, QStringLiteral("member"));
        _f.router->go(QStringLiteral("/templates"));
        QTRY_VERIFY_WITH_TIMEOUT(!guard, kTimeout);
        _f.router->go(QStringLiteral("/members"));
        _f.router->go(QStringLiteral("/templates"));
        QTest::qWait(800);
        QVERIFY(!lastBar());
    }

    // The user data's failure is shown and nothing is loaded or searched.
    void userDataFailing()
    {
        QVERIFY(_f.deleteOwnerDocument());
        awaitTask(_f.userData()->loadUserData());
        QVERIFY(_f.userData()->error());
        auto *screen = new MembersScreen(_f.root.get());
        screen->show();
        QTRY_VERIFY_WITH_TIMEOUT(screen->isInitialized(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(lastBar(), kTimeout);
        QCOMPARE(lastBar()->message(),
                 QStringLiteral("Failed to load user data: ") + *_f.userData()->error());
        QVERIFY(!screen->isLoading());
        QVERIFY(!screen->searcher());
        type(screen, QStringLiteral("ana"));
        QVERIFY(!screen->searcher());
        QVERIFY(screen->filteredMembers().isEmpty());
        QCOMPARE(screen->listenerIntervalMs(), std::nullopt);
        delete screen;
        QVERIFY(_f.putOwnerDocument());
        awaitTask(_f.userData()->loadUserData());
        QVERIFY(_f.userData()->effectiveUserId());
    }

    // The page with rows, for review.
    void screenshot()
    {
        for (const char *name : {"Ana Horvat", "Ivo Kovač", "Marija Novak", "Luka Babić"})
            QVERIFY(!putMember(name, kT).empty());
        setDefaultTemplate(kT);
        MembersScreen *screen = openMembers();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->filteredMembers().size(), 4, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(screen->totalCount(), 4, kTimeout);
        QTest::qWait(300);
        const QString dir =
            QCoreApplication::applicationDirPath() + QStringLiteral("/members-screen-screenshots");
        QDir().mkpath(dir);
        QVERIFY(_f.root->grab().save(dir + QStringLiteral("/members_screen.png")));
    }
};

QTEST_MAIN(TestMembersScreen)
#include "tst_members_screen.moc"
