#pragma once

#include "seeded_desk.h"

#include "l10n/localization_provider.h"
#include "providers/app_providers.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "toolkit/content_dialog.h"
#include "toolkit/info_bar_host.h"

#include <QDir>
#include <QWidget>

#include <memory>

// The seeded business with the application's providers over it and a window with a
// localisation scope, for the member screens' tests. Members and passes are written straight
// into the store, owned by the demo owner.
class MemberDesk
{
public:
    bool start(QString *why)
    {
        if (!_desk.start(why))
            return false;
        _providers = std::make_unique<AppProviders>(_desk.auth(), _desk.store());
        AppProviders::setInstance(_providers.get());
        return true;
    }
    void stop()
    {
        AppProviders::setInstance(nullptr);
        _providers.reset();
    }

    SeededDesk &desk() { return _desk; }
    AppProviders *providers() const { return _providers.get(); }

    void openWindow(const QString &locale = QStringLiteral("en"), QSize size = {1100, 860})
    {
        _localization.setLocale(AppLocale(locale));
        _window = std::make_unique<QWidget>();
        _window->resize(size);
        _window->show();
        if (!QTest::qWaitForWindowExposed(_window.get()))
            qWarning("the test window was not exposed");
    }
    void closeWindow() { _window.reset(); }
    QWidget *window() const { return _window.get(); }
    void setLocale(const QString &locale) { _localization.setLocale(AppLocale(locale)); }

    // members/<id> with the owner's keys, the given template and data.
    void putMember(const QString &id, QVariantMap data)
    {
        data.insert("userId", _desk.ownerUid());
        if (!data.contains("created"))
            data.insert("created", qint64(1767225600000));
        test_support::awaitTask(_desk.store()->doc("members/" + id).set(data));
    }
    // passes/<id> of memberId; later `order` values are newer.
    void putPass(const QString &id, const QString &memberId, int order, QVariantMap data)
    {
        data.insert("userId", _desk.ownerUid());
        data.insert("memberId", memberId);
        data.insert("created", qint64(1767225600000) + order);
        if (!data.contains("templateId"))
            data.insert("templateId", _desk.activeTemplate());
        test_support::awaitTask(_desk.store()->doc("passes/" + id).set(data));
    }

    toolkit::InfoBar *lastBar() const
    {
        toolkit::InfoBarHost *host = toolkit::InfoBarHost::find(_window.get());
        return host && !host->bars().isEmpty() ? host->bars().last() : nullptr;
    }
    toolkit::ContentDialog *topDialog() const
    {
        return toolkit::ContentDialog::topDialog(_window.get());
    }
    // Clicks the button of the top dialog whose text is text; false when there is none.
    bool clickDialogButton(const QString &text) const
    {
        toolkit::ContentDialog *dialog = topDialog();
        if (!dialog)
            return false;
        for (toolkit::Button *button : dialog->findChildren<toolkit::Button *>()) {
            if (button->text() == text && button->isVisible()) {
                button->click();
                return true;
            }
        }
        return false;
    }

    // Saves the window's image as <name>.png into the screenshot folder of the build.
    void screenshot(const QString &name) const
    {
        const QString folder =
            qEnvironmentVariable("KIVORA_SCREENSHOT_DIR", QDir::currentPath() + "/screenshots");
        QDir().mkpath(folder);
        _window->grab().save(folder + "/" + name + ".png");
    }

private:
    SeededDesk _desk;
    std::unique_ptr<AppProviders> _providers;
    LocalizationProvider _localization;
    std::unique_ptr<QWidget> _window;
};
