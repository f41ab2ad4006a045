/*
 * Client of the host's system tray plug-in over one method channel. initSystemTray gives the tray
 * a fresh id. setContextMenu sends the items under fresh numeric keys and, once the host accepts
 * them, keeps the items and a key-to-index map. The host calls back with "onTrayEvent", re-emitted
 * as trayEvent(), and with "onMenuItemClick", which looks up the key and runs that item's
 * callback. The handler holds only a QPointer, so a call that arrives after the object is gone is
 * answered as not implemented.
 */
#include "platform/system_tray.h"

#include "platform/app_context.h"
#include "platform/channel_call.h"

#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>

namespace platform {

SystemTray *SystemTray::instance()
{
    // The instance is created on the first call, without a parent, and is never deleted.
    static SystemTray *client = new SystemTray(AppContext::instance().messenger());
    return client;
}

SystemTray::SystemTray(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _channel(messenger, kChannel)
{
    // The handler captures a QPointer rather than this, so it can tell when the object has been
    // deleted.
    QPointer<SystemTray> self(this);
    _channel.setMethodCallHandler(
        [self](const engine::MethodCall &call, engine::MethodResult result) {
            if (!self) {
                result.notImplemented();
                return;
            }
            const engine::EncodableValue *value =
                call.arguments.find(call.method == "onTrayEvent" ? "eventName" : "key");
            const std::string *text = value ? value->getIf<std::string>() : nullptr;
            if (call.method == "onTrayEvent" && text) {
                // The host gets its success answer before the signal or the callback runs.
                result.success();
                Q_EMIT self->trayEvent(QString::fromStdString(*text));
            } else if (call.method == "onMenuItemClick" && text) {
                result.success();
                // An unknown key gives -1, and the range check then skips it, so a click without a
                // matching item does nothing.
                const int index = self->_keys.value(QString::fromStdString(*text), -1);
                if (index >= 0 && index < self->_items.size()) {
                    // A copy: the callback may replace the menu.
                    const std::function<void()> onClicked = self->_items.at(index).onClicked;
                    if (onClicked)
                        onClicked();
                }
            } else {
                result.notImplemented();
            }
        });
}

SystemTray::~SystemTray()
{
    _channel.setMethodCallHandler({});
}

QString SystemTray::timeBasedUuid()
{
    // 100-nanosecond intervals since 1582-10-15, the start of the Gregorian calendar.
    constexpr quint64 kGregorianOffset = 122192928000000000ULL;
    // Milliseconds times 10000 gives 100-nanosecond units; the random 0 to 9999 fills in the part
    // below one millisecond.
    const quint64 time = quint64(QDateTime::currentMSecsSinceEpoch()) * 10000ULL +
                         kGregorianOffset + QRandomGenerator::global()->bounded(10000);
    const quint32 timeLow = quint32(time & 0xFFFFFFFFULL);
    const quint16 timeMid = quint16((time >> 32) & 0xFFFF);
    // The time is split into low 32, middle 16 and high 12 bits; 0x1000 marks version 1, and
    // 0x8000 in clockSeq sets the standard variant.
    const quint16 timeHigh = quint16(((time >> 48) & 0x0FFF) | 0x1000);
    const quint16 clockSeq = quint16((QRandomGenerator::global()->generate() & 0x3FFF) | 0x8000);
    // The node is 48 random bits with the multicast bit 0x010000000000 set, which marks it as not
    // taken from a network card.
    const quint64 node =
        (QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFULL) | 0x010000000000ULL;
    // The result is zero-padded hex in the 8-4-4-4-12 form.
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(timeLow, 8, 16, QLatin1Char('0'))
        .arg(timeMid, 4, 16, QLatin1Char('0'))
        .arg(timeHigh, 4, 16, QLatin1Char('0'))
        .arg(clockSeq, 4, 16, QLatin1Char('0'))
        .arg(node, 12, 16, QLatin1Char('0'));
}

QCoro::Task<void> SystemTray::initSystemTray(QString title, QString iconPath, QString toolTip)
{
    _trayId = timeBasedUuid();
    auto call = callPlugin(_channel, "initSystemTray",
                           engine::EncodableMap{{"id", _trayId.toStdString()},
                                                {"title", title.toStdString()},
                                                {"iconPath", iconPath.toStdString()},
                                                {"toolTip", toolTip.toStdString()}});
    co_await std::move(call);
}

QCoro::Task<void> SystemTray::setContextMenu(QList<TrayMenuItem> items)
{
    engine::EncodableList wire;
    QHash<QString, int> keys;
    for (int i = 0; i < items.size(); ++i) {
        // _nextKey keeps growing across menus, so keys never repeat and a click on a replaced menu
        // finds no entry in the new map.
        const QString key = QString::number(_nextKey++);
        keys.insert(key, i);
        wire.push_back(engine::EncodableMap{{"key", key.toStdString()},
                                            {"label", items.at(i).label.toStdString()},
                                            {"enabled", items.at(i).enabled}});
    }
    QPointer<SystemTray> self(this);
    auto call =
        callPlugin(_channel, "setContextMenu", engine::EncodableMap{{"items", std::move(wire)}});
    co_await std::move(call);
    // Taken only once the host shows the menu, so a refused menu leaves the earlier one working.
    if (!self)
        co_return;
    _items = std::move(items);
    _keys = std::move(keys);
}

QCoro::Task<void> SystemTray::popUpContextMenu()
{
    auto call = callPlugin(_channel, "popUpContextMenu");
    co_await std::move(call);
}

QCoro::Task<void> SystemTray::destroy()
{
    auto call = callPlugin(_channel, "destroy");
    co_await std::move(call);
}

QCoro::Task<bool> SystemTray::isShown()
{
    auto call = callPlugin(_channel, "isShown");
    const engine::EncodableValue value = co_await std::move(call);
    // An answer that is not a bool counts as not shown.
    const bool *shown = value.getIf<bool>();
    co_return shown && *shown;
}

QStringList SystemTray::menuLabels() const
{
    QStringList labels;
    for (const TrayMenuItem &item : _items)
        labels << item.label;
    return labels;
}

} // namespace platform
