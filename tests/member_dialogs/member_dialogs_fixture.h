#pragma once

// What the member dialog tests share: the seeded demo business on a local backend (signed in as
// its owner), a pcscd of the test's own with the virtual reader (optional: the tests that need a
// connected reader skip without it), the application's providers with the reader manager
// reading as the main shell does, and a window with a localisation scope per test.

#include "seeded_desk.h"

#include "l10n/localization_provider.h"
#include "providers/app_providers.h"
#include "providers/reader_provider.h"
#include "services/default_template_service.h"
#include "toolkit/info_bar_host.h"
#include "utils/date_formatter.h"
#include "vpcd/pcscd_harness.h"
#include "vpcd/vpcd_bridge.h"
#include "wallet/virtual_tag.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

class MemberDialogsEnvironment
{
public:
    // The one main() made; it lives inside the QApplication's lifetime.
    static MemberDialogsEnvironment &instance() { return *_instance; }
    static void setInstance(MemberDialogsEnvironment *environment) { _instance = environment; }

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

    // A new active template of the demo owner with this enrolment form, made the desk's
    // default; its id. fields none: the template's form is no JSON (the form load then gives
    // no fields).
    QString defaultTemplate(const std::optional<QVariantList> &fields,
                            const QString &name = QStringLiteral("Test template"))
    {
        QString json = QStringLiteral("{not a form");
        if (fields) {
            const QVariantMap form{{"fields", *fields}};
            json = QString::fromUtf8(
                QJsonDocument(QJsonObject::fromVariantMap(form)).toJson(QJsonDocument::Compact));
        }
        const QString id = test_support::awaitTask(desk.store()
                                                       ->collection("templates")
                                                       .add({{"userId", desk.ownerUid()},
                                                             {"name", name},
                                                             {"status", "active"},
                                                             {"pass", "{}"},
                                                             {"enrollForm", json}}))
                               .id();
        test_support::awaitTask(DefaultTemplateService::setDefaultTemplate(
            {{"id", id}, {"name", name}, {"status", "active"}}));
        return id;
    }

    // The demo account's documents of a collection with field == value, as (id, data).
    QList<std::pair<QString, QVariantMap>> where(const QString &collection, const QString &field,
                                                 const QString &value)
    {
        const platform::QuerySnapshot found =
            test_support::awaitTask(desk.store()
                                        ->collection(collection)
                                        .whereEqualTo("userId", desk.ownerUid())
                                        .whereEqualTo(field, value)
                                        .get());
        QList<std::pair<QString, QVariantMap>> documents;
        for (const auto &document : found.docs)
            documents.append({document.id(), document.data()});
        return documents;
    }

    SeededDesk desk;
    std::unique_ptr<AppProviders> providers;
    std::unique_ptr<FixedAccount> account;
    std::unique_ptr<vpcd::PcscdHarness> pcscd;
    QString pcscdWhy;
    std::unique_ptr<vpcd::VpcdBridge> bridge;
    LocalizationProvider localization;
    QStringList shellPayloads;

private:
    static inline MemberDialogsEnvironment *_instance = nullptr;
};

// An account whose pass API key the test changes (none: no key).
class SwitchableAccount : public PassApiAccount
{
public:
    std::optional<QString> key;
    std::optional<QString> apiKey() const override { return key; }
    QStringList getEnabledMessageChannelsForApi() const override { return {}; }
};

// Lines the application logs while installed: the pass request bodies ("Final API request
// body: " and the JSON) and the dialogs' "Expiration date: " lines.
class LogRecorder
{
public:
    LogRecorder()
    {
        _active = this;
        _previous = qInstallMessageHandler(&LogRecorder::handle);
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(_previous);
        _active = nullptr;
    }
    QList<QJsonObject> bodies;
    QStringList expirations;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const QString body = QStringLiteral("Final API request body: ");
        const QString expiry = QStringLiteral("Expiration date: ");
        if (_active && message.startsWith(body))
            _active->bodies.append(
                QJsonDocument::fromJson(message.mid(body.size()).toUtf8()).object());
        if (_active && message.startsWith(expiry))
            _active->expirations.append(message.mid(expiry.size()));
        if (_active && _active->_previous)
            _active->_previous(type, context, message);
    }
    static inline LogRecorder *_active = nullptr;
    QtMessageHandler _previous = nullptr;
};

inline MemberDialogsEnvironment &env()
{
    return MemberDialogsEnvironment::instance();
}

inline QDateTime localAt(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// An enrolment form field.
inline QVariantMap formField(const QString &id, const QString &type,
                             const QVariant &fieldValue = {}, bool required = false)
{
    QVariantMap map{{"type", type}, {"label", id.isEmpty() ? type : id}, {"required", required}};
    if (!id.isEmpty())
        map.insert("id", id);
    if (fieldValue.isValid())
        map.insert("fieldValue", fieldValue);
    return map;
}

// Chooses value in box as the user does.
inline void pickValue(QComboBox *box, const QVariant &value)
{
    const int index = box->findData(value);
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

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
int runMemberDialogScreenshots(int argc, char **argv);
