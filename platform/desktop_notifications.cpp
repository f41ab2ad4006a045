/*
 * Sends desktop notifications to the D-Bus notification service when built with QtDBus, and
 * otherwise only logs them. instance() returns the installed client or falls back to a default
 * created on first use; setInstance installs another one, optionally on a named connection.
 * initialize must run before show: it stores the identity and prepares the icon once as an RGBA
 * image. show builds the hints and calls Notify asynchronously. It remembers the service's id for
 * each caller id, so a later show with the same id asks the service to replace that notification.
 */
#include "platform/desktop_notifications.h"

#include "platform/dbus_errors.h"
#include "platform/platform_exception.h"

#include <QDebug>
#include <QImageReader>
#include <QPointer>

#include <algorithm>

#if KIVORA_HAVE_QTDBUS
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <QCoro/QCoroDBusPendingCall>
#endif

namespace platform {

namespace {

constexpr const char *kService = "org.freedesktop.Notifications";
constexpr const char *kPath = "/org/freedesktop/Notifications";

// A QPointer, so an installed client that was deleted reads as null and instance() falls back to
// the default.
QPointer<DesktopNotifications> &installed()
{
    static QPointer<DesktopNotifications> client;
    return client;
}

} // namespace

DesktopNotifications *DesktopNotifications::instance()
{
    if (!installed()) {
        // Created once and kept for the whole process, so after setInstance(nullptr) the next
        // instance() installs this same default again.
        static DesktopNotifications *const defaultClient = new DesktopNotifications;
        installed() = defaultClient;
    }
    return installed();
}

void DesktopNotifications::setInstance(DesktopNotifications *notifications)
{
    installed() = notifications;
}

DesktopNotifications::DesktopNotifications(QString connectionName, QObject *parent)
    : QObject(parent)
    , _connectionName(std::move(connectionName))
{}

DesktopNotifications::~DesktopNotifications() = default;

QImage DesktopNotifications::notificationImage(const QString &iconPath)
{
    if (iconPath.isEmpty())
        return QImage();
    // Of an icon file's sizes, the smallest that is not smaller than the notification's image,
    // else the largest; read without the GUI's pixmaps, so it works before any window exists.
    QImageReader reader(iconPath);
    QImage best;
    // Formats with a single image may report no count, so at least one image is read.
    const int count = std::max(reader.imageCount(), 1);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (image.isNull())
            continue;
        const bool bigEnough = image.width() >= kImageSide;
        const bool bestBigEnough = !best.isNull() && best.width() >= kImageSide;
        // The smallest image at least kImageSide wide wins, else the widest one. With images 32,
        // 64 and 256 wide, a side between 33 and 64 picks the 64 one, and a side above 256 picks
        // the 256 one.
        if (best.isNull() || (bigEnough && (!bestBigEnough || image.width() < best.width())) ||
            (!bigEnough && !bestBigEnough && image.width() > best.width()))
            best = image;
    }
    if (best.isNull())
        return QImage();
    // KeepAspectRatio leaves a non-square icon shorter in one direction; RGBA8888 gives the byte
    // order the image-data hint declares.
    return best.scaled(kImageSide, kImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBA8888);
}

QCoro::Task<void> DesktopNotifications::initialize(NotificationIdentity identity)
{
    _identity = std::move(identity);
    // Prepared here once and reused for every notification.
    _image = notificationImage(_identity.iconPath);
    _initialized = true;
    co_return;
}

QString DesktopNotifications::soundNameFor(const QString &soundSource)
{
    // Only the text after the last colon counts, so "x:Notification.SMS" maps to
    // "message-new-instant"; a source without a colon is taken whole, and an unknown name gives no
    // sound hint, leaving the service's default sound.
    const QString name = soundSource.section(QLatin1Char(':'), -1);
    if (name == QLatin1String("Notification.Mail"))
        return QStringLiteral("message-new-email");
    if (name == QLatin1String("Notification.SMS"))
        return QStringLiteral("message-new-instant");
    if (name == QLatin1String("Notification.Reminder"))
        return QStringLiteral("dialog-information");
    if (name.startsWith(QLatin1String("Notification.Looping.Alarm")))
        return QStringLiteral("alarm-clock-elapsed");
    if (name.startsWith(QLatin1String("Notification.Looping.Call")))
        return QStringLiteral("phone-incoming-call");
    return QString();
}

QCoro::Task<void> DesktopNotifications::show(int id, QString title, QString body,
                                             QString soundSource, bool silent)
{
    // Fails before any D-Bus work when initialize has not run.
    if (!_initialized) {
        throw PlatformException(QStringLiteral("not_initialized"),
                                QStringLiteral("Desktop notifications are not initialised"));
    }
#if KIVORA_HAVE_QTDBUS
    // An empty connection name means the session bus; any other name selects that named
    // connection.
    QDBusConnection bus = _connectionName.isEmpty() ? QDBusConnection::sessionBus()
                                                    : QDBusConnection(_connectionName);
    if (!bus.isConnected()) {
        throw PlatformException(QStringLiteral("unavailable"),
                                QStringLiteral("No D-Bus session bus, so no desktop notification "
                                               "service (%1) can be reached")
                                    .arg(QLatin1String(kService)));
    }
    QVariantMap hints;
    // Silent wins over any sound source.
    if (silent) {
        hints.insert(QStringLiteral("suppress-sound"), true);
    } else {
        const QString sound = soundNameFor(soundSource);
        if (!sound.isEmpty())
            hints.insert(QStringLiteral("sound-name"), sound);
    }
    if (!_image.isNull()) {
        // The icon's pixels, as every notification service reads them ("image-data", iiibiiay:
        // width, height, row stride, alpha, bits per sample, channels, RGBA bytes); the icon
        // file itself may be of a format the service does not read.
        QDBusArgument image;
        image.beginStructure();
        // The alpha flag is true, with 8 bits per sample and 4 channels, matching RGBA8888;
        // bytesPerLine gives the stride including any row padding.
        image << _image.width() << _image.height() << int(_image.bytesPerLine()) << true << 8 << 4
              << QByteArray(reinterpret_cast<const char *>(_image.constBits()),
                            int(_image.sizeInBytes()));
        image.endStructure();
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(image));
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kService), QStringLiteral("Notify"));
    // Notify takes the app name, the id to replace (0 for a caller id not yet shown, which asks
    // for a new notification), the icon path, summary, body, an empty action list, the hints and
    // −1 for the service's default timeout.
    call << _identity.appName << uint(_shown.value(id, 0)) << _identity.iconPath << title << body
         << QStringList() << hints << int(-1);

    // Taken before suspending, since the object may be deleted while the service answers.
    QPointer<DesktopNotifications> self(this);
    QDBusPendingCall pending = bus.asyncCall(call);
    auto finished = qCoro(pending).waitForFinished();
    const QDBusMessage reply = co_await std::move(finished);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString error = reply.errorName();
        // A missing service gives "unavailable", while a refusal by a running service gives
        // "failed".
        const bool absent = isDBusServiceAbsent(error);
        if (absent) {
            throw PlatformException(
                QStringLiteral("unavailable"),
                QStringLiteral("No desktop notification service is running (%1)")
                    .arg(QLatin1String(kService)));
        }
        throw PlatformException(
            QStringLiteral("failed"),
            QStringLiteral("The notification service refused the notification: %1 %2")
                .arg(error, reply.errorMessage()));
    }
    // The first reply argument is the service's id for this notification; it is stored only while
    // the object still exists.
    if (self && !reply.arguments().isEmpty())
        self->_shown.insert(id, reply.arguments().constFirst().toUInt());
#else
    Q_UNUSED(id);
    Q_UNUSED(soundSource);
    Q_UNUSED(silent);
    // Without D-Bus the notification is only written to the log.
    qInfo().noquote() << "Notification: " + title + " - " + body;
    co_return;
#endif
}

} // namespace platform
