#pragma once

#include "l10n/app_locale.h"
#include "platform/desktop_notifications.h"
#include "platform/system_tray.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace platform {
class WindowManager;
}

// The steps of the application's start that do not belong to the root: the language choice,
// the window set-up, the desktop notifications and the tray icon, and what the tray's entries
// do. Everything runs on the main thread; the tasks use the process-wide clients unless given
// others.
class StartUp
{
public:
    StartUp() = delete;

    // The UI language: the "locale" preference when its language is supported (its language
    // code; a country or script in the preference is dropped), otherwise the system locale's
    // part before the first "_" when supported, otherwise English. The second case prints
    // "Detected system locale: <system> (using code: <part>)".
    static AppLocale chooseLanguage(const std::optional<QString> &preference,
                                    const QString &systemLocale);

    // Makes sure the date-format data of the supported languages can be loaded. Logs when the
    // formatting library has none; never fails (the formatter then falls back on its own).
    static void loadDateFormatData();

    // 90 % of the current size, the system title bar hidden with the caption buttons kept, at
    // least 1024 by 768, centred on its own screen, shown, in the taskbar, resizable. Each step
    // awaited in that order; a failing step ends the set-up without a report. Closes are not
    // prevented here: only the running root does that (preventClose), so a window whose start
    // failed can be closed. windowManager must outlive the task.
    static QCoro::Task<void> setUpWindow(platform::WindowManager *windowManager);
    // Turns the prevent-close setting on (a close request then reaches the root's
    // onWindowClose); a failure is printed as "Error preventing window close: " and the error.
    static QCoro::Task<void> preventClose(platform::WindowManager *windowManager);

    static constexpr int kMinimumWidth = 1024;
    static constexpr int kMinimumHeight = 768;

    // Who the notifications come from: "Kivora", "Update.Kivora.Io", the configured activator
    // id and the application icon.
    static platform::NotificationIdentity notificationIdentity();
    // Initialises DesktopNotifications::instance() with that identity.
    static QCoro::Task<void> initNotifications();

    // The tray icon ("Kivora", the application icon, no tooltip) with the English menu, and its
    // events: a click brings the window to the front, a right click pops up the menu.
    static QCoro::Task<void> initSystemTray();

    // The tray's two entries: showLabel shows the window, gives it the focus and puts it in
    // the taskbar (and, with bringToFront, raises it above other windows); exitLabel removes the
    // tray icon and destroys the window, which ends the program.
    static QList<platform::TrayMenuItem> trayMenu(const QString &showLabel,
                                                  const QString &exitLabel, bool bringToFront);

    // The application icon in the engine's asset folder.
    static QString appIconPath();
};
