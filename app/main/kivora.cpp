#include "main/kivora.h"
#include "models/error_text.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_provider.h"
#include "main/start_up.h"
#include "platform/desktop_notifications.h"
#include "platform/system_tray.h"
#include "platform/window_manager.h"
#include "providers/app_providers.h"
#include "router/app_router.h"
#include "services/power_preference_signals.h"
#include "theme.h"
#include "toolkit/coro.h"
#include "toolkit/route_outlet.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"

#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <exception>

using namespace std::chrono_literals;

namespace {

constexpr auto kFirstTrayUpdate = 2s;
constexpr auto kTrayRetry = 1s;

void print(const QString &line)
{
    qDebug().noquote() << line;
}

// Sets the tray menu; a failure is printed and the menu stays as it was.
QCoro::Task<void> setTrayMenu(QList<platform::TrayMenuItem> items)
{
    try {
        auto set = platform::SystemTray::instance()->setContextMenu(std::move(items));
        co_await std::move(set);
    } catch (const std::exception &error) {
        print(QStringLiteral("Error updating system tray menu: ") + errorText(error));
    }
}

} // namespace

Kivora::Kivora(AppLocale initialLocale, QWidget *parent)
    : QWidget(parent)
    , _initialLocale(std::move(initialLocale))
    , _localizationProvider(new LocalizationProvider(this))
{
    setObjectName(QStringLiteral("KivoraRoot"));
    setWindowTitle(QStringLiteral("Kivora"));

    // A listener of the window manager for the rest of the run.
    connect(platform::WindowManager::instance(), &platform::WindowManager::closeRequested, this,
            &Kivora::onWindowClose);
    // From now on a close of the window hides it to the tray; before the root runs it closes.
    toolkit::launch(this, StartUp::preventClose(platform::WindowManager::instance()));

    // Applied to the whole application before any screen, dialog or pop-up is made.
    _localizationProvider->setLocale(_initialLocale);

    // The shared state objects: the providers are made at their first use by a screen; the
    // theme and the language exist already and are only handed down.
    AppProviders::instance();
    // The settings page's power switches take effect through the power services.
    PowerPreferenceSignals::instance().connectPowerServices(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appRouter()->view());

    build();
    AppTheme::instance().addListener([this] { build(); }, this);
    // The provider has applied the new language to every widget before it notifies.
    _localizationProvider->addListener([this] { _updateSystemTrayWithLocalizedText(); }, this);
    QTimer::singleShot(kFirstTrayUpdate, this, &Kivora::_updateSystemTrayWithLocalizedText);
}

Kivora::~Kivora() = default;

Kivora *Kivora::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *root = qobject_cast<const Kivora *>(w))
            return const_cast<Kivora *>(root);
    }
    return nullptr;
}

void Kivora::build()
{
    const toolkit::ThemeMode mode = AppTheme::instance().mode();
    if (toolkit::Theme::instance().mode() != mode)
        toolkit::Theme::instance().setMode(mode);
}

void Kivora::_updateSystemTrayWithLocalizedText()
{
    const AppLocalizations *messages = AppLocalizations::of(this);
    if (!messages) {
        toolkit::launch(this, setTrayMenu(StartUp::trayMenu(QStringLiteral("Show"),
                                                            QStringLiteral("Exit"), false)));
        QTimer::singleShot(kTrayRetry, this, &Kivora::_updateSystemTrayWithLocalizedText);
        return;
    }
    toolkit::launch(this, setTrayMenu(StartUp::trayMenu(
                              messages->text(QT_TRANSLATE_NOOP("Kivora", "Show")),
                              messages->text(QT_TRANSLATE_NOOP("Kivora", "Exit")), true)));
}

void Kivora::onWindowClose()
{
    toolkit::launch(this, _onWindowClose());
}

QCoro::Task<void> Kivora::_onWindowClose()
{
    print(QStringLiteral("Window close event triggered"));
    QPointer<Kivora> self(this);
    platform::WindowManager *window = platform::WindowManager::instance();
    bool failed = false;
    try {
        auto isPreventClose = window->isPreventClose();
        const bool preventClose = co_await std::move(isPreventClose);
        if (!preventClose) {
            auto destroy = window->destroy();
            co_await std::move(destroy);
            co_return;
        }
        auto trayShown = _isTrayShown();
        if (co_await std::move(trayShown)) {
            print(QStringLiteral("Preventing window close, hiding instead"));
            auto hide = window->hide();
            co_await std::move(hide);
            auto notify = _showAppMinimizedNotification(self, WindowFate::HiddenToTray);
            co_await std::move(notify);
        } else {
            // A hidden window could never come back without a tray icon to click.
            print(QStringLiteral("Preventing window close, minimizing instead (no system tray)"));
            auto minimize = window->minimize();
            co_await std::move(minimize);
            auto notify = _showAppMinimizedNotification(self, WindowFate::Minimized);
            co_await std::move(notify);
        }
    } catch (const std::exception &error) {
        print(QStringLiteral("Error in onWindowClose: ") + errorText(error));
        failed = true;
    }
    if (failed) {
        try {
            auto minimize = window->minimize();
            co_await std::move(minimize);
        } catch (const std::exception &) {
            // The window manager is unreachable; nothing more can be done for the window.
        }
    }
}

QCoro::Task<bool> Kivora::_isTrayShown()
{
    try {
        auto shown = platform::SystemTray::instance()->isShown();
        co_return co_await std::move(shown);
    } catch (const std::exception &error) {
        print(QStringLiteral("Error asking for the system tray: ") + errorText(error));
    }
    co_return false;
}

QCoro::Task<void> Kivora::_showAppMinimizedNotification(QPointer<Kivora> root, WindowFate fate)
{
    print(QStringLiteral("Preparing to show minimized notification"));
    QString title = QStringLiteral("Kivora");
    QString body = QStringLiteral("App is still running in the background");
    try {
        const AppLocalizations *messages = root ? AppLocalizations::of(root) : nullptr;
        if (messages) {
            title = messages->text(QT_TRANSLATE_NOOP("Kivora", "Kivora is still running"));
            body = fate == WindowFate::HiddenToTray
                       ? messages->text(QT_TRANSLATE_NOOP(
                             "Kivora",
                             "The app is minimized to system tray. Click the icon to restore."))
                       : messages->text(QT_TRANSLATE_NOOP(
                             "Kivora", "No system tray is available, so the app was minimized. "
                                       "Restore it from the taskbar or with Alt+Tab."));
            print(QStringLiteral("Using localized notification text"));
        }
    } catch (const std::exception &error) {
        print(QStringLiteral("Error getting localized strings: ") + errorText(error));
    }
    try {
        auto show = platform::DesktopNotifications::instance()->show(0, title, body);
        co_await std::move(show);
        print(QStringLiteral("Notification sent"));
    } catch (const std::exception &error) {
        print(QStringLiteral("Error showing minimized notification: ") + errorText(error));
    }
}
