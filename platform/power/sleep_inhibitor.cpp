/*
 * Holds one logind sleep inhibitor lock. acquire() calls logind's Inhibit over D-Bus and keeps a
 * duplicate of the returned descriptor in _fd. release() and the destructor close that descriptor.
 * instance() returns an installed inhibitor or a default one on the system bus. Without
 * KIVORA_HAVE_LOGIND, acquire() always throws "unavailable" and _fd stays -1.
 */
#include "platform/power/sleep_inhibitor.h"

#include "platform/dbus_errors.h"
#include "platform/platform_exception.h"

#if KIVORA_HAVE_LOGIND
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>

#include <QCoro/QCoroDBusPendingCall>
#endif

#if KIVORA_HAVE_LOGIND
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr const char *kLogindService = "org.freedesktop.login1";
constexpr const char *kLogindPath = "/org/freedesktop/login1";
constexpr const char *kLogindInterface = "org.freedesktop.login1.Manager";

SleepInhibitor *&installedInhibitor()
{
    // A plain pointer with no ownership; setInstance(nullptr) returns instance() to the default
    // inhibitor.
    static SleepInhibitor *inhibitor = nullptr;
    return inhibitor;
}

} // namespace

SleepInhibitor::SleepInhibitor(QString connectionName)
    : _connectionName(std::move(connectionName))
{}

SleepInhibitor::~SleepInhibitor()
{
    release();
}

SleepInhibitor *SleepInhibitor::instance()
{
    // The installed inhibitor is checked on each call, so a test can swap it in and out even after
    // the default exists.
    if (SleepInhibitor *own = installedInhibitor())
        return own;
    // Never destroyed: the lock is the run's and goes with the process.
    static SleepInhibitor *system = new SleepInhibitor();
    return system;
}

void SleepInhibitor::setInstance(SleepInhibitor *inhibitor)
{
    installedInhibitor() = inhibitor;
}

QCoro::Task<> SleepInhibitor::acquire()
{
    // Returns without any D-Bus call while the lock is held.
    if (isHeld())
        co_return;
#if KIVORA_HAVE_LOGIND
    QDBusConnection bus =
        _connectionName.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(_connectionName);
    if (!bus.isConnected()) {
        throw PlatformException(QStringLiteral("unavailable"),
                                QStringLiteral("No D-Bus system bus, so logind (%1) cannot be "
                                               "asked for a sleep inhibitor")
                                    .arg(QLatin1String(kLogindService)));
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kLogindService), QLatin1String(kLogindPath),
                                       QLatin1String(kLogindInterface), QStringLiteral("Inhibit"));
    // Inhibit's arguments in order: what is blocked, who blocks, why, and the mode.
    call << QStringLiteral("idle:sleep") << QStringLiteral("Kivora")
         << QStringLiteral("The front desk reads passes") << QStringLiteral("block");
    QDBusPendingCall pending = bus.asyncCall(call);
    auto finished = qCoro(pending).waitForFinished();
    // The coroutine suspends here, which is why the object must stay alive and why isHeld() is
    // checked again below.
    const QDBusMessage reply = co_await std::move(finished);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString error = reply.errorName();
        // Error names that isDBusServiceAbsent accepts become "unavailable"; all others become
        // "failed".
        const bool absent = isDBusServiceAbsent(error);
        throw PlatformException(absent ? QStringLiteral("unavailable") : QStringLiteral("failed"),
                                QStringLiteral("logind did not give a sleep inhibitor: %1 %2")
                                    .arg(error, reply.errorMessage()));
    }
    const QVariant answer =
        reply.arguments().isEmpty() ? QVariant() : reply.arguments().constFirst();
    const auto descriptor = answer.value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid()) {
        throw PlatformException(QStringLiteral("failed"),
                                QStringLiteral("logind answered no inhibitor descriptor"));
    }
    // Another acquire may have finished while this one waited: keep one lock only.
    const int fd = ::dup(descriptor.fileDescriptor());
    if (fd < 0) {
        throw PlatformException(QStringLiteral("failed"),
                                QStringLiteral("The inhibitor descriptor could not be kept"));
    }
    // Closing the surplus descriptor drops that second lock, so only the one already in _fd
    // remains.
    if (isHeld())
        ::close(fd);
    else
        _fd = fd;
#else
    throw PlatformException(QStringLiteral("unavailable"),
                            QStringLiteral("This build has no D-Bus, so logind cannot be asked "
                                           "for a sleep inhibitor"));
#endif
}

void SleepInhibitor::release()
{
    // -1 means nothing is held, so release() can be called any number of times.
    if (_fd < 0)
        return;
#if KIVORA_HAVE_LOGIND
    ::close(_fd);
#endif
    // Reset also in builds without logind, where _fd never leaves -1 anyway.
    _fd = -1;
}

} // namespace platform
