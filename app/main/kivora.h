#pragma once

#include "l10n/app_locale.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class LocalizationProvider;

// The application's root: holds the shared state objects (AppProviders, AppTheme, the
// LocalizationProvider it makes), shows the router's view, keeps the tray menu in the active
// language, and answers the window's close request by hiding the window to the tray with one
// "still running" notification (it turns the prevent-close setting on when it is made). Made once
// by the start-up and never destroyed before the engine shuts down. Main thread only.
class Kivora : public QWidget
{
    Q_OBJECT

public:
    explicit Kivora(AppLocale initialLocale, QWidget *parent = nullptr);
    ~Kivora() override;

    const AppLocale &initialLocale() const { return _initialLocale; }
    // The UI language of the run; owned by the root.
    LocalizationProvider *localizationProvider() const { return _localizationProvider; }

    // The root that holds `widget`, or null when it is not inside one.
    static Kivora *of(const QWidget *widget);

    // The window's close request (a window-manager listener event): prints, then hides the
    // window with one notification while prevent-close is on, else destroys it.
    void onWindowClose();

private:
    // Re-applies the theme; the router's view stays.
    void build();
    void _updateSystemTrayWithLocalizedText();
    QCoro::Task<void> _onWindowClose();
    // Static so that it also runs when the root is gone meanwhile (then in English).
    static QCoro::Task<void> _showAppMinimizedNotification(QPointer<Kivora> root);

    AppLocale _initialLocale;
    LocalizationProvider *_localizationProvider; // child
};
