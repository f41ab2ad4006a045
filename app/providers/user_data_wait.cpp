/*
 * Waits for a pending user-data load. The provider's listener, the destruction of either object
 * and an optional single-shot timer all complete one shared completer, and whichever does so first
 * decides the answer. Once the wait ends, both destruction hooks and the listener are undone.
 */
#include "providers/user_data_wait.h"

#include "providers/user_data_provider.h"
#include "toolkit/completer.h"

#include <QPointer>
#include <QTimer>

QCoro::Task<bool> waitForUserDataLoad(UserDataProvider *userData, QObject *context,
                                      std::chrono::milliseconds timeout)
{
    if (!userData || !userData->isLoadPending())
        co_return true;
    // Guards the listener and the final removal against a provider destroyed during the wait.
    QPointer<UserDataProvider> source(userData);
    toolkit::Completer<bool> done;
    const auto listener = userData->addListener(
        [source, done]() mutable {
            if (source && !source->isLoadPending())
                done.complete(true);
        },
        context);
    auto gone = [done]() mutable { done.complete(true); };
    const QMetaObject::Connection sourceGone =
        QObject::connect(userData, &QObject::destroyed, gone);
    const QMetaObject::Connection contextGone =
        QObject::connect(context, &QObject::destroyed, gone);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [done]() mutable { done.complete(false); });
    // With a zero or negative timeout the timer never starts, so only the load ending or a
    // destruction ends the wait.
    if (timeout.count() > 0)
        timer.start(timeout);

    auto wait = done.wait();
    const bool loaded = co_await wait;
    QObject::disconnect(sourceGone);
    QObject::disconnect(contextGone);
    if (source)
        source->removeListener(listener);
    co_return loaded;
}
