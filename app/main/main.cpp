#include "main/main.h"

#include "l10n/localization_provider.h"
#include "main/kivora.h"
#include "main/start_failure_view.h"
#include "main/start_up.h"
#include "models/error_text.h"
#include "platform/app_context.h"
#include "platform/auth/backend_core.h"
#include "platform/preferences_store.h"
#include "platform/window_effects.h"
#include "platform/window_manager.h"
#include "toolkit/coro.h"

#include <QApplication>
#include <QDebug>
#include <QLayout>
#include <QLocale>
#include <QWidget>

#include <exception>
#include <optional>

namespace {

// Runs the window set-up once the host's window is ready to be shown, beside the rest of the
// start-up.
QCoro::Task<void> setUpWindowWhenReady(platform::WindowManager *window)
{
    try {
        auto ready = window->waitUntilReadyToShow();
        co_await std::move(ready);
    } catch (const std::exception &) {
        co_return; // not reported: the window stays as the host made it
    }
    auto setUp = StartUp::setUpWindow(window);
    co_await std::move(setUp);
}

// The failure in the engine's view, in place of the root that never runs: the window does not
// stay empty, and its close is not prevented, so it can be closed.
void showStartFailure(const AppLocale &language, const QString &failure)
{
    QWidget *view = platform::AppContext::instance().rootWidget();
    if (!view || !view->layout())
        return;
    view->layout()->addWidget(new StartFailureView(language, failure, view));
}

} // namespace

void kivoraMain(const QStringList &)
{
    toolkit::launch(qApp, runMain());
}

QCoro::Task<void> runMain()
{
    // The UI bindings are the QApplication the host made; there is nothing to start without it.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning().noquote() << "Start-up failed: no QApplication";
        co_return;
    }
    platform::PreferencesStore &preferences = platform::PreferencesStore::instance();
    const AppLocale language = StartUp::chooseLanguage(
        preferences.getString(QStringLiteral("locale")), QLocale::system().name());
    StartUp::loadDateFormatData();

    std::optional<QString> failure;
    try {
        auto effects = platform::WindowEffects::initialize();
        co_await std::move(effects);
        platform::WindowManager *window = platform::WindowManager::instance();
        auto initialized = window->ensureInitialized();
        co_await std::move(initialized);
        toolkit::launch(window, setUpWindowWhenReady(window));

        auto backend = platform::BackendCore::initializeApp();
        co_await std::move(backend);
        auto notifications = StartUp::initNotifications();
        co_await std::move(notifications);
        auto tray = StartUp::initSystemTray();
        co_await std::move(tray);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (failure) {
        qWarning().noquote() << "Start-up failed: " + *failure;
        showStartFailure(language, *failure);
        co_return;
    }

    QWidget *view = platform::AppContext::instance().rootWidget();
    if (!view) {
        qWarning().noquote() << "Start-up failed: the engine has no view";
        co_return;
    }
    auto *root = new Kivora(language, view);
    view->layout()->addWidget(root);
    // The root takes the keyboard focus at once; it defines no shortcuts of its own.
    root->setFocus();
}
