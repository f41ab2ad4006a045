/*
 * Serves the tray channel: each call from the application arrives in _handle, which builds,
 * updates or tears down one QSystemTrayIcon and one QMenu held through QPointer fields.
 * initSystemTray must come first; until it has run, or after destroy, every other method answers
 * the error "no_tray". Clicks on the icon and on menu entries go back over the same channel as
 * onTrayEvent and onMenuItemClick. The title and tooltip are kept in fields so that a later
 * setSystemTrayInfo that changes only one of them can still choose which text the tooltip shows.
 */
#include "plugins/system_tray/system_tray_plugin.h"

#include "plugins/plugin_registrations.h"

#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace plugins {

namespace {

// Gives the string stored under key, or null when the key is missing or holds another type;
// callers treat both cases alike.
const std::string *text(const engine::EncodableValue &arguments, const char *key)
{
    const engine::EncodableValue *value = arguments.find(key);
    return value ? value->getIf<std::string>() : nullptr;
}

// Null becomes an empty QString, so an absent argument clears the field it feeds instead of
// failing the call.
QString qText(const std::string *value)
{
    return value ? QString::fromStdString(*value) : QString();
}

// The icon of the file, or a plain filled square when the file gives none: a tray entry
// without an icon is invisible, and the tray is the way back to a hidden window.
QIcon trayIcon(const QString &path)
{
    QIcon icon(path);
    // A missing or unreadable file, or an empty path, gives an icon with no sizes, which is how
    // the fallback is chosen.
    if (!icon.availableSizes().isEmpty())
        return icon;
    QPixmap square(32, 32);
    square.fill(QColor(0xF7, 0x63, 0x0C));
    return QIcon(square);
}

} // namespace

SystemTrayPlugin::SystemTrayPlugin(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent)
    , _channel(messenger, kChannel)
{
    // The handler holds a QPointer rather than this, so a call delivered after the plug-in is
    // deleted is dropped instead of touching freed memory.
    QPointer<SystemTrayPlugin> self(this);
    _channel.setMethodCallHandler(
        [self](const engine::MethodCall &call, engine::MethodResult result) {
            if (self)
                self->_handle(call, std::move(result));
        });
}

SystemTrayPlugin::~SystemTrayPlugin()
{
    // The handler is cleared before the tray is torn down, so no call can reach a half-destroyed
    // object.
    _channel.setMethodCallHandler({});
    _destroyTray();
}

void SystemTrayPlugin::_destroyTray()
{
    if (_tray) {
        _tray->hide();
        // Deleted at once rather than left to the QObject parent, so the icon disappears now; the
        // QPointer then reads null, which makes later calls answer no_tray.
        delete _tray.data();
    }
    // The menu is a top-level widget of its own, not a child of this object.
    delete _menu.data();
}

void SystemTrayPlugin::_handle(const engine::MethodCall &call, engine::MethodResult result)
{
    const std::string &method = call.method;
    const engine::EncodableValue &args = call.arguments;

    if (method == "initSystemTray") {
        // Any previous icon and menu are removed first, so a second call never leaves two icons;
        // the menu must be set again afterwards.
        _destroyTray();
        _title = qText(text(args, "title"));
        _toolTip = qText(text(args, "toolTip"));
        auto *tray = new QSystemTrayIcon(this);
        tray->setObjectName(QStringLiteral("kivora_system_tray"));
        tray->setProperty("trayId", qText(text(args, "id")));
        tray->setIcon(trayIcon(qText(text(args, "iconPath"))));
        // Example: title "App" with no toolTip gives the tooltip "App"; an empty toolTip counts as
        // none.
        tray->setToolTip(_toolTip.isEmpty() ? _title : _toolTip);
        connect(
            tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Double-clicks, middle clicks and other reasons leave name null and send nothing.
                const char *name = nullptr;
                if (reason == QSystemTrayIcon::Trigger)
                    name = "click";
                else if (reason == QSystemTrayIcon::Context)
                    name = "right-click";
                if (name)
                    _channel.invokeMethod("onTrayEvent", engine::EncodableMap{{"eventName", name}});
            });
        _tray = tray;
        tray->show();
        result.success(true);
        return;
    }
    if (!_tray) {
        result.error("no_tray", "The system tray icon has not been initialised");
        return;
    }

    if (method == "setSystemTrayInfo") {
        // Each field changes only when its key holds a string; a missing key keeps the stored
        // value, unlike initSystemTray, which clears it.
        if (const std::string *title = text(args, "title"))
            _title = QString::fromStdString(*title);
        if (const std::string *toolTip = text(args, "toolTip"))
            _toolTip = QString::fromStdString(*toolTip);
        if (const std::string *icon = text(args, "iconPath"))
            _tray->setIcon(trayIcon(QString::fromStdString(*icon)));
        // Recomputed from both stored texts, so a new title shows as the tooltip while no tooltip
        // is stored.
        _tray->setToolTip(_toolTip.isEmpty() ? _title : _toolTip);
        result.success();
    } else if (method == "setContextMenu") {
        const engine::EncodableValue *items = args.find("items");
        const engine::EncodableList *list = items ? items->getIf<engine::EncodableList>() : nullptr;
        if (!list) {
            result.error("invalid_argument", "setContextMenu needs a list of items");
            return;
        }
        // The new menu is built in full before the old one goes, so a rejected list leaves the old
        // menu in place; it has no parent, hence the explicit deletes.
        auto *menu = new QMenu;
        menu->setObjectName(QString::fromLatin1(kMenuObjectName));
        for (const engine::EncodableValue &item : *list) {
            const std::string *type = text(item, "type");
            if (type && *type == "separator") {
                menu->addSeparator();
                continue;
            }
            // Copied by value into the click handler; an entry without a string key reports an
            // empty key.
            const std::string key = text(item, "key") ? *text(item, "key") : std::string();
            QAction *action = menu->addAction(qText(text(item, "label")));
            const engine::EncodableValue *enabled = item.find("enabled");
            // Enabled unless an explicit boolean false is given: a missing or non-boolean value
            // keeps the entry enabled.
            action->setEnabled(!enabled || !enabled->is<bool>() || *enabled->getIf<bool>());
            connect(action, &QAction::triggered, this, [this, key] {
                _channel.invokeMethod("onMenuItemClick", engine::EncodableMap{{"key", key}});
            });
        }
        delete _menu.data();
        _menu = menu;
        result.success();
    } else if (method == "popUpContextMenu") {
        // Without a menu the call still succeeds and shows nothing.
        if (_menu)
            _menu->popup(QCursor::pos());
        result.success();
    } else if (method == "isShown") {
        // Both conditions are read at each call, so the answer follows a tray that appears or
        // vanishes.
        result.success(QSystemTrayIcon::isSystemTrayAvailable() && _tray->isVisible());
    } else if (method == "destroy") {
        // Leaves both QPointers null, so every later method except initSystemTray answers no_tray.
        _destroyTray();
        result.success();
    } else {
        result.notImplemented();
    }
}

} // namespace plugins

void SystemTrayPluginRegisterWithRegistrar(KivoraPluginRegistrarRef registrar)
{
    // Parented to the application and, when a view exists, also deleted later with it; without a
    // view it lives until the application ends.
    auto *plugin = new plugins::SystemTrayPlugin(
        engine::BinaryMessenger(KivoraPluginRegistrarGetMessenger(registrar)),
        QCoreApplication::instance());
    // The plug-in lives as long as its engine, whose view goes with it.
    if (auto *view = reinterpret_cast<QObject *>(
            KivoraViewGetNativeWindow(KivoraPluginRegistrarGetView(registrar))))
        QObject::connect(view, &QObject::destroyed, plugin, &QObject::deleteLater);
}
