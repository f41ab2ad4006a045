#pragma once

// The seeded demo business for the reporting screens, started once for the whole executable:
// the desk's document store, its providers over the owner's account, a localised window that a
// screen is shown in through a small router (so its navigation is the router's), and the info
// bars and screenshots of that window.

#include "seeded_desk.h"

#include "l10n/app_locale.h"
#include "l10n/localization_provider.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/route_outlet.h"
#include "toolkit/router.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// Saves `window` as <name>.png in the screenshot folder (KIVORA_SCREENSHOT_DIR).
inline void saveScreenshot(QWidget *window, const QString &name)
{
    QString dir = qEnvironmentVariable("KIVORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/reporting-screenshots");
    QDir().mkpath(dir);
    if (!window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")))
        qWarning("the screenshot was not saved");
}

class ReportingDesk
{
public:
    static ReportingDesk &instance()
    {
        static ReportingDesk desk;
        return desk;
    }

    // Starts the server and the providers the first time; false with the reason in `why`.
    bool start(QString *why)
    {
        if (_started)
            return true;
        if (!desk.start(why))
            return false;
        desk.store()->setDefaultPollInterval(50);
        providers = std::make_unique<AppProviders>(desk.auth(), desk.store());
        AppProviders::setInstance(providers.get());
        if (!QTest::qWaitFor([this] { return providers->userData()->hasUserData(); }, 20000)) {
            *why = QStringLiteral("the user data did not load");
            return false;
        }
        _started = true;
        return true;
    }

    // A new window showing `location` of a router over `routes`, in `language`.
    toolkit::Router *show(std::vector<toolkit::Route> routes, const QString &location,
                          const QString &language = QStringLiteral("en"))
    {
        close();
        localization.setLocale(AppLocale(language));
        window = std::make_unique<QWidget>();
        window->resize(1100, 800);
        router = new toolkit::Router(std::move(routes), location, window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router->view());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the window was not exposed");
        return router;
    }

    template <typename Screen> Screen *page() const
    {
        return router ? qobject_cast<Screen *>(router->currentPage()) : nullptr;
    }

    void close()
    {
        router = nullptr;
        window.reset();
    }

    // "title: message" of the bars shown over the window now.
    QStringList bars() const
    {
        QStringList out;
        if (toolkit::InfoBarHost *host =
                window ? toolkit::InfoBarHost::find(window.get()) : nullptr)
            for (toolkit::InfoBar *bar : host->bars())
                out << bar->title() + QStringLiteral(": ") + bar->message();
        return out;
    }

    void screenshot(const QString &name) const { saveScreenshot(window.get(), name); }

    // A page that stands for another screen: a label with the location's parameters.
    static QWidget *stub(const toolkit::RouteState &state)
    {
        auto *label = new QLabel(state.fullPath);
        label->setObjectName(QStringLiteral("stub"));
        return label;
    }

    SeededDesk desk{{QStringLiteral("--test-faults")}};
    std::unique_ptr<AppProviders> providers;
    LocalizationProvider localization;
    std::unique_ptr<QWidget> window;
    toolkit::Router *router = nullptr;

private:
    bool _started = false;
};
