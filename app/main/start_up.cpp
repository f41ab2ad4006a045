/*
 * Carries out the start-up steps around the root: picking the UI language from the preference or
 * the system locale, checking the date-pattern data, shaping and showing the window, preventing
 * its close, and setting up notifications and the tray icon. Window and tray work goes through
 * awaited calls on the process-wide WindowManager, SystemTray and DesktopNotifications objects.
 * The tray's menu entries and click events start showWindow or exitProgram as coroutines owned by
 * the tray, so they run apart from whoever built the menu. trayMenu can be called again with
 * translated labels, and each call builds fresh callbacks.
 */
#include "main/start_up.h"
#include "models/error_text.h"

#include "kivora_build_config.h"
#include "l10n/localization_provider.h"
#include "platform/app_context.h"
#include "platform/window_manager.h"
#include "toolkit/coro.h"

#include <QDebug>
#include <QDir>
#include <QPointer>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <exception>
#include <memory>

namespace {

// Runs a window step of a tray entry; failures of the steps are printed with `prefix`.
QCoro::Task<void> showWindow(bool bringToFront, QString prefix)
{
    platform::WindowManager *window = platform::WindowManager::instance();
    try {
        auto show = window->show();
        co_await std::move(show);
        auto focus = window->focus();
        co_await std::move(focus);
        auto taskbar = window->setSkipTaskbar(false);
        co_await std::move(taskbar);
        if (bringToFront) {
            // On top and at once not on top: the window comes above all others and then
            // behaves normally again.
            auto onTop = window->setAlwaysOnTop(true);
            co_await std::move(onTop);
            auto notOnTop = window->setAlwaysOnTop(false);
            co_await std::move(notOnTop);
        }
    } catch (const std::exception &error) {
        // With an empty prefix, as the menu's Show entry passes, the failure leaves the task
        // instead of being printed.
        if (prefix.isEmpty())
            throw;
        qDebug().noquote() << prefix + errorText(error);
    }
}

QCoro::Task<void> exitProgram()
{
    // The tray's exit is the program's only end, so a tray that cannot be removed must not keep
    // the window alive.
    try {
        auto removeTray = platform::SystemTray::instance()->destroy();
        co_await std::move(removeTray);
    } catch (const std::exception &error) {
        qDebug().noquote() << "Error removing the tray icon: " + errorText(error);
    }
    // Unlike the tray removal, a failure here is not caught, and the task ends with that
    // exception.
    auto destroy = platform::WindowManager::instance()->destroy();
    co_await std::move(destroy);
}

} // namespace

AppLocale StartUp::chooseLanguage(const std::optional<QString> &preference,
                                  const QString &systemLocale)
{
    if (preference) {
        // A preference such as "pt_BR" whose language is supported becomes the locale of its
        // canonical language code alone.
        const AppLocale preferred = AppLocale::fromName(*preference);
        if (LocalizationProvider::isSupported(preferred))
            return AppLocale(preferred.canonicalLanguageCode());
    }
    // A system name "de_AT" gives "de"; a name with no "_" is taken whole, and an empty name gives
    // an empty code.
    const QString code = systemLocale.section(QLatin1Char('_'), 0, 0);
    qDebug().noquote() << "Detected system locale: " + systemLocale + " (using code: " + code + ")";
    const AppLocale system(code);
    // The empty check keeps an empty system locale from being tested for support, so it falls
    // through to English.
    if (!code.isEmpty() && LocalizationProvider::isSupported(system))
        return AppLocale(system.canonicalLanguageCode());
    return AppLocale(QStringLiteral("en"));
}

void StartUp::loadDateFormatData()
{
    for (const AppLocale &locale : LocalizationProvider::supportedLocales()) {
        UErrorCode status = U_ZERO_ERROR;
        // The generator is made only to check that ICU can load the locale's data, and unique_ptr
        // frees it at the end of each pass.
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(
                icu::Locale(locale.name().toUtf8().constData()), status));
        // A failure is only logged, and the loop goes on with the next locale.
        if (U_FAILURE(status)) {
            qWarning().noquote() << "No date-format data for" << locale.name()
                                 << u_errorName(status);
        }
    }
}

QCoro::Task<void> StartUp::setUpWindow(platform::WindowManager *window)
{
    try {
        auto getSize = window->getSize();
        const QSizeF size = co_await std::move(getSize);
        // Each side is scaled by 0.9, so a 1600 by 1000 window becomes 1440 by 900; a result below
        // the minimum is grown by the next steps.
        auto setSize = window->setSize(QSizeF(size.width() * 0.9, size.height() * 0.9));
        co_await std::move(setSize);
        auto titleBar = window->setTitleBarStyle(platform::TitleBarStyle::Hidden, true);
        co_await std::move(titleBar);
        auto minimum = window->setMinimumSize(QSizeF(kMinimumWidth, kMinimumHeight));
        co_await std::move(minimum);
        // Only now is the window's final size known (the minimum may have grown it).
        auto center = window->center();
        co_await std::move(center);
        auto show = window->show();
        co_await std::move(show);
        auto taskbar = window->setSkipTaskbar(false);
        co_await std::move(taskbar);
        auto resizable = window->setResizable(true);
        co_await std::move(resizable);
    } catch (const std::exception &) {
        // Not reported: the program runs on in the window as it is.
    }
}

QCoro::Task<void> StartUp::preventClose(platform::WindowManager *window)
{
    try {
        auto prevent = window->setPreventClose(true);
        co_await std::move(prevent);
    } catch (const std::exception &error) {
        qDebug().noquote() << "Error preventing window close: " + errorText(error);
    }
}

platform::NotificationIdentity StartUp::notificationIdentity()
{
    return {QStringLiteral("Kivora"), QStringLiteral("Update.Kivora.Io"),
            QString::fromStdString(kivora::config::notification_activator_id.value()),
            appIconPath()};
}

QCoro::Task<void> StartUp::initNotifications()
{
    auto initialize =
        platform::DesktopNotifications::instance()->initialize(notificationIdentity());
    // A failure propagates to runMain, which then shows the start failure instead of making the
    // root.
    co_await std::move(initialize);
}

QString StartUp::appIconPath()
{
    // The path is resolved against the engine's assets folder, so it is absolute whatever the
    // working directory is.
    return QDir(platform::AppContext::instance().assetsPath())
        .absoluteFilePath(QStringLiteral("assets/app_icon_negative.ico"));
}

QList<platform::TrayMenuItem> StartUp::trayMenu(const QString &showLabel, const QString &exitLabel,
                                                bool bringToFront)
{
    platform::SystemTray *tray = platform::SystemTray::instance();
    // Each entry captures the tray only so that it owns the launched task; bringToFront is copied
    // into the Show callback, so menus built with different values behave independently.
    return {
        {showLabel, true,
         [tray, bringToFront] { toolkit::launch(tray, showWindow(bringToFront, QString())); }},
        {exitLabel, true, [tray] { toolkit::launch(tray, exitProgram()); }},
    };
}

QCoro::Task<void> StartUp::initSystemTray()
{
    platform::SystemTray *tray = platform::SystemTray::instance();
    auto create = tray->initSystemTray(QStringLiteral("Kivora"), appIconPath());
    // The menu is set only after the icon exists, with English labels that the root later replaces
    // with translated ones.
    co_await std::move(create);
    auto menu =
        tray->setContextMenu(trayMenu(QStringLiteral("Show"), QStringLiteral("Exit"), false));
    co_await std::move(menu);
    // The handler's context is the tray, so it lives as long as the tray; events other than
    // "click" and "right-click" are ignored.
    QObject::connect(tray, &platform::SystemTray::trayEvent, tray, [tray](const QString &event) {
        if (event == QLatin1String("click")) {
            // The click passes a prefix, so its failures are printed rather than thrown out of the
            // task.
            toolkit::launch(tray, showWindow(true, QStringLiteral("Error showing window: ")));
        } else if (event == QLatin1String("right-click")) {
            toolkit::launch(tray, tray->popUpContextMenu());
        }
    });
}
