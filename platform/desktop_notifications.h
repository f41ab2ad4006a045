#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace platform {

// Who the notifications come from. On Windows the toast identity; on Linux the application
// name and icon are shown by the desktop's notification service, and the user model id and
// activator GUID are kept only for the Windows form.
struct NotificationIdentity
{
    QString appName;
    QString appUserModelId;
    QString activatorGuid;
    // Absolute path of the icon file; empty for none.
    QString iconPath;
};

// The application-side desktop-notifications plug-in: plain notifications with a title, a body
// and a sound, no actions (a click on one does nothing).
//
// On Linux it talks to the desktop's notification service over D-Bus
// ("org.freedesktop.Notifications" on the session bus). A Windows sound source
// ("ms-winsoundevent:Notification.Reminder" ...) becomes the nearest freedesktop sound name;
// silent asks the service for no sound. Showing a notification with an id that was shown before
// replaces the earlier one. Where the build has no QtDBus, notifications are written to the log
// instead (qInfo, "Notification: title - body") and show() succeeds.
//
// Main thread only.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    // The one client of the process (`notificationsPlugin`), on the session bus; created at its
    // first call, owned by this class and never destroyed.
    static DesktopNotifications *instance();
    // Puts `notifications` in the place of the process's client (tests: a recording double);
    // the caller keeps ownership. Null restores the default client.
    static void setInstance(DesktopNotifications *notifications);

    // A client on the D-Bus connection of that name (QDBusConnection::connectToBus in tests);
    // the session bus when empty.
    explicit DesktopNotifications(QString connectionName = QString(), QObject *parent = nullptr);
    ~DesktopNotifications() override;

    // Takes the identity. Never fails for want of a notification service: that is told by
    // show(), so the program still starts on a desktop without one.
    QCoro::Task<void> initialize(NotificationIdentity identity);
    bool isInitialized() const { return _initialized; }
    const NotificationIdentity &identity() const { return _identity; }

    // Fails with PlatformException: "not_initialized" before initialize(), "unavailable" when
    // no session bus or no notification service answers, "failed" when the service refuses.
    virtual QCoro::Task<void> show(int id, QString title, QString body,
                                   QString soundSource = QString(), bool silent = false);

    // The freedesktop sound name for a Windows sound source; empty for the default sound.
    static QString soundNameFor(const QString &soundSource);
    // The icon as a notification shows it: kImageSide square, RGBA; null when the file gives
    // no image. Sent with each notification.
    static QImage notificationImage(const QString &iconPath);
    static constexpr int kImageSide = 64;

private:
    QString _connectionName;
    NotificationIdentity _identity;
    QImage _image;
    bool _initialized = false;
    // Our id -> the service's id of the notification last shown with it.
    QHash<int, uint> _shown;
};

} // namespace platform
