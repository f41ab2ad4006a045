#include "platform/desktop_notifications.h"
#include "platform/platform_exception.h"
#include "tests/backend/await_task.h"
#include "tests/support/private_bus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using test_support::awaitTask;

namespace {

// The desktop's notification service as far as the client uses it: records every Notify call
// and answers with increasing ids.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One Notify call's arguments, stored in the order the service receives them.
    struct Call
    {
        QString appName;
        uint replacesId;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    // Grows by one on each Notify; its size also seeds the ids handed back.
    QList<Call> calls;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int timeout)
    {
        calls.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
        // An id passed to replace is returned unchanged; otherwise the id is the call count plus
        // 40, so the first three new notifications get 41, 42 and 43.
        return replacesId ? replacesId : uint(calls.size() + 40);
    }
};

// Runs the call and returns the code of the PlatformException it throws, copying the message out
// when asked; an empty string means it finished without throwing, and any other exception passes
// through.
QString failureCode(const std::function<void()> &call, QString *message = nullptr)
{
    try {
        call();
    } catch (const platform::PlatformException &error) {
        if (message)
            *message = error.message();
        return error.code();
    }
    return QString();
}

platform::NotificationIdentity identity()
{
    // The fields are brace-initialised in NotificationIdentity's declaration order; the app name
    // and the icon path are the two the first test looks for again in the Notify call.
    return {QStringLiteral("Kivora"), QStringLiteral("Update.Kivora.Io"),
            QStringLiteral("6f0c3c1e-5d7b-4e43-9a62-3f9b8b2a7c10"),
            QStringLiteral("/opt/kivora/icon.ico")};
}

} // namespace

class TestDesktopNotifications : public QObject
{
    Q_OBJECT

private:
    // Holds the private bus for the whole run, so every test shares one daemon and one address.
    PrivateBus _bus;
    QString _address;

private Q_SLOTS:
    void initTestCase()
    {
        // The private bus needs the dbus-daemon program, so without it the whole test case is
        // skipped rather than failed.
        if (!PrivateBus::available())
            QSKIP("dbus-daemon is not installed");
        QVERIFY(_bus.start());
        _address = _bus.address();
        // The client under test finds its bus only by this connection name, so it has to be open
        // before any test builds a DesktopNotifications with it.
        QVERIFY(QDBusConnection::connectToBus(_address, QStringLiteral("client")).isConnected());
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        _bus.stop();
    }

    void showsThroughTheNotificationService()
    {
        QDBusConnection service =
            QDBusConnection::connectToBus(_address, QStringLiteral("service"));
        FakeNotificationService fake;
        // ExportAllSlots makes Notify callable over the bus; the well-known name is claimed only
        // after the object exists, so no call can arrive before it.
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

        platform::DesktopNotifications notifications(QStringLiteral("client"));
        awaitTask(notifications.initialize(identity()));
        // Id 0 with no sound argument: expected to reach the service with no hints and no id to
        // replace.
        awaitTask(notifications.show(0, QStringLiteral("Kivora još uvijek radi"),
                                     QStringLiteral("Tijelo")));
        awaitTask(notifications.show(7, QStringLiteral("Pass Valid"), QStringLiteral("Welcome"),
                                     QStringLiteral("ms-winsoundevent:Notification.Reminder"),
                                     false));
        // With the last argument true the notification is sent silent, whatever the sound source.
        awaitTask(notifications.show(8, QStringLiteral("Invalid Pass"), QStringLiteral("Expired"),
                                     QStringLiteral("ms-winsoundevent:Notification.Default"),
                                     true));
        // The same id again replaces the notification shown with it.
        awaitTask(notifications.show(7, QStringLiteral("Pass Valid"), QStringLiteral("Again")));

        QCOMPARE(fake.calls.size(), 4);
        const auto &first = fake.calls.at(0);
        QCOMPARE(first.appName, QStringLiteral("Kivora"));
        QCOMPARE(first.icon, QStringLiteral("/opt/kivora/icon.ico"));
        QCOMPARE(first.summary, QStringLiteral("Kivora još uvijek radi"));
        QCOMPARE(first.body, QStringLiteral("Tijelo"));
        QCOMPARE(first.replacesId, 0u);
        QVERIFY(first.actions.isEmpty());
        QVERIFY(first.hints.isEmpty());
        QCOMPARE(fake.calls.at(1).hints.value(QStringLiteral("sound-name")).toString(),
                 QStringLiteral("dialog-information"));
        QCOMPARE(fake.calls.at(2).hints.value(QStringLiteral("suppress-sound")).toBool(), true);
        QVERIFY(!fake.calls.at(2).hints.contains(QStringLiteral("sound-name")));
        QCOMPARE(fake.calls.at(3).replacesId, 42u);

        // Releasing the name matters beyond this test: the test that expects no service runs later
        // and needs it gone.
        service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    }

    // The program's icon (made from its logo by the build) goes along as pixels, which every
    // notification service shows whatever image formats it reads.
    void theProgramsIconGoesAlongAsPixels()
    {
        QDBusConnection service =
            QDBusConnection::connectToBus(_address, QStringLiteral("service"));
        FakeNotificationService fake;
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

        platform::DesktopNotifications notifications(QStringLiteral("client"));
        platform::NotificationIdentity withIcon = identity();
        withIcon.iconPath = QStringLiteral(KIVORA_APP_ICON);
        awaitTask(notifications.initialize(withIcon));
        awaitTask(notifications.show(0, QStringLiteral("Kivora"), QStringLiteral("Tijelo")));
        QCOMPARE(fake.calls.size(), 1);
        QCOMPARE(fake.calls.first().icon, QStringLiteral(KIVORA_APP_ICON));
        // image-data is the hint that carries raw pixels, so it arrives as a QDBusArgument to be
        // unpacked rather than as a plain value.
        const QVariant hint = fake.calls.first().hints.value(QStringLiteral("image-data"));
        QVERIFY(hint.canConvert<QDBusArgument>());
        const QDBusArgument argument = hint.value<QDBusArgument>();
        // Width, height, row stride, has-alpha, bits per sample, channel count, then the pixel
        // bytes.
        QCOMPARE(argument.currentSignature(), QStringLiteral("(iiibiiay)"));
        int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
        bool alpha = false;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> stride >> alpha >> bits >> channels >> pixels;
        argument.endStructure();
        QCOMPARE(width, platform::DesktopNotifications::kImageSide);
        QCOMPARE(height, width);
        QVERIFY(alpha);
        QCOMPARE(bits, 8);
        QCOMPARE(channels, 4);
        // Rows may be padded, so the buffer is checked against stride times height rather than
        // width times four.
        QCOMPARE(pixels.size(), stride * height);
        // QImage wraps these bytes without copying, which holds only because pixels stays alive
        // for the rest of the test.
        const QImage image(reinterpret_cast<const uchar *>(pixels.constData()), width, height,
                           stride, QImage::Format_RGBA8888);
        // The logo: transparent corners, the orange square, the white K.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The point is halfway across and a tenth of the way down, where the square is expected;
        // the colour's name is printed if the check fails.
        const QColor square = image.pixelColor(width / 2, height / 10);
        QVERIFY2(square.red() > 200 && square.green() < 140 && square.blue() < 60,
                 qPrintable(square.name()));
        const QColor letter = image.pixelColor(width * 36 / 100, height / 2);
        QVERIFY2(letter.red() > 230 && letter.green() > 230 && letter.blue() > 230,
                 qPrintable(letter.name()));

        service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    }

    void noServiceIsAClearError()
    {
        // Releasing the service name in the earlier tests may take effect on the bus only after a
        // delay, so this waits until the client's connection no longer sees it.
        QTRY_VERIFY(!QDBusConnection(QStringLiteral("client"))
                         .interface()
                         ->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))
                         .value());
        platform::DesktopNotifications notifications(QStringLiteral("client"));
        awaitTask(notifications.initialize(identity()));
        QString message;
        // Initialising succeeds without a service; only showing reports it, as unavailable with a
        // readable message.
        QCOMPARE(failureCode([&] { awaitTask(notifications.show(0, "Kivora", "Body")); }, &message),
                 QStringLiteral("unavailable"));
        QVERIFY2(message.contains(QLatin1String("No desktop notification service is running")),
                 qPrintable(message));
    }

    void noBusOrNoInitialisationIsAClearError()
    {
        // No connection with this name was ever opened, so the client has no bus to use.
        platform::DesktopNotifications notifications(QStringLiteral("never-connected"));
        // Before initialize the failure is not_initialized; after it, the missing bus shows up as
        // unavailable instead.
        QCOMPARE(failureCode([&] { awaitTask(notifications.show(0, "Kivora", "Body")); }),
                 QStringLiteral("not_initialized"));
        awaitTask(notifications.initialize(identity()));
        QCOMPARE(failureCode([&] { awaitTask(notifications.show(0, "Kivora", "Body")); }),
                 QStringLiteral("unavailable"));
    }

    void soundSourcesMapToFreedesktopNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        // The default source, an empty source and an unknown one all map to an empty name.
        QTest::newRow("default") << "ms-winsoundevent:Notification.Default"
                                 << "";
        QTest::newRow("mail") << "ms-winsoundevent:Notification.Mail"
                              << "message-new-email";
        QTest::newRow("sms") << "ms-winsoundevent:Notification.SMS"
                             << "message-new-instant";
        QTest::newRow("alarm6") << "ms-winsoundevent:Notification.Looping.Alarm6"
                                << "alarm-clock-elapsed";
        QTest::newRow("call10") << "ms-winsoundevent:Notification.Looping.Call10"
                                << "phone-incoming-call";
        QTest::newRow("none given") << ""
                                    << "";
        QTest::newRow("unknown") << "beep"
                                 << "";
    }

    void soundSourcesMapToFreedesktopNames()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QCOMPARE(platform::DesktopNotifications::soundNameFor(source), name);
    }
};

// Runs under QCoreApplication: nothing here needs a display, only the bus and QImage.
QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktop_notifications.moc"
