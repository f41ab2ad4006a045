#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace platform {

// One entry of the tray's context menu. onClicked runs on the main thread when the entry is
// chosen; it may be empty.
struct TrayMenuItem
{
    QString label;
    bool enabled = true;
    std::function<void()> onClicked;
};

// The application's client of the host's system-tray plug-in (channel "kivora/system_tray";
// the wire format is documented with the plug-in): one icon with a title, a tooltip and a
// context menu. Creating the client registers the handler of the tray's events. Calls fail
// with PlatformException. Main thread only.
class SystemTray : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/system_tray";

    // The process-wide client over the engine's messenger; created at its first call, owned by
    // this class and never destroyed.
    static SystemTray *instance();

    explicit SystemTray(engine::BinaryMessenger messenger, QObject *parent = nullptr);
    ~SystemTray() override;

    // Shows the icon. iconPath: an image file, absolute. The tray id is made here, a new
    // time-based (version 1) UUID per call.
    QCoro::Task<void> initSystemTray(QString title, QString iconPath, QString toolTip = QString());
    // Replaces the context menu; the entries' callbacks of the earlier menu are dropped.
    QCoro::Task<void> setContextMenu(QList<TrayMenuItem> items);
    // Shows the context menu at the pointer.
    QCoro::Task<void> popUpContextMenu();
    // Removes the icon.
    QCoro::Task<void> destroy();
    // Whether the icon is in a tray the user can see and click now; false on a desktop without a
    // tray, where the icon is no way back to a hidden window.
    QCoro::Task<bool> isShown();

    // The id of the icon of the last initSystemTray; empty before it.
    const QString &trayId() const { return _trayId; }
    // The labels of the current menu, in order (for tests and logs).
    QStringList menuLabels() const;

    // A version 1 UUID from the current time, a random clock sequence and a random node id
    // (multicast bit set, as RFC 4122 asks for a node that is not a network address).
    static QString timeBasedUuid();

Q_SIGNALS:
    // "click" (left button) or "right-click" on the icon.
    void trayEvent(const QString &eventName);

private:
    engine::MethodChannel _channel;
    QString _trayId;
    QList<TrayMenuItem> _items;
    // Keys of the current menu's entries -> index in _items. Keys are never reused, so a click
    // on an entry of an earlier menu finds nothing.
    QHash<QString, int> _keys;
    quint64 _nextKey = 1;
};

} // namespace platform
