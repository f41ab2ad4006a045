#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/method_channel.h"

#include <QObject>
#include <QPointer>

class QMenu;
class QSystemTrayIcon;

namespace plugins {

// The application's one icon in the system's notification area, with its context menu.
// Owned by the QCoreApplication; main thread. The icon is kept while the system has no tray
// (Qt shows it when a tray appears); initialising still succeeds then.
//
// Channel "kivora/system_tray", standard method codec. Application to host:
//   initSystemTray {id, title, iconPath, toolTip} -> true
//       id: the application's tray id (kept, not shown); iconPath: an absolute path of an image
//       file (an unreadable file leaves the icon empty); title and toolTip: texts (the title is
//       the icon's tooltip when no tooltip is given). A second call replaces the first icon.
//   setSystemTrayInfo {title?, iconPath?, toolTip?} -> null: changes what is given
//   setContextMenu {items: [{key, label, enabled?, type?}]} -> null
//       type "normal" (default) or "separator"; key: text handed back on a click
//   popUpContextMenu -> null: shows the menu at the pointer
//   isShown -> bool: whether the desktop has a tray that shows the icon now (a desktop without
//       one, such as a bare window manager, gives false; asked at each call, as a tray may come
//       and go while the program runs)
//   destroy -> null: removes the icon and its menu
// Methods other than initSystemTray before it, or after destroy, answer "no_tray".
// Host to application, on the same channel:
//   onTrayEvent {eventName: "click" | "right-click"}
//   onMenuItemClick {key}
class SystemTrayPlugin : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kChannel = "kivora/system_tray";
    static constexpr const char *kMenuObjectName = "kivora_system_tray_menu";

    explicit SystemTrayPlugin(engine::BinaryMessenger messenger, QObject *parent = nullptr);
    ~SystemTrayPlugin() override;

private:
    void _handle(const engine::MethodCall &call, engine::MethodResult result);
    void _destroyTray();

    engine::MethodChannel _channel;
    QPointer<QSystemTrayIcon> _tray;
    QPointer<QMenu> _menu;
    QString _title;
    QString _toolTip;
};

} // namespace plugins
