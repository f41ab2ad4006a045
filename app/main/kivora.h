#pragma once

#include "l10n/app_locale.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class LocalizationProvider;

// The application's root: holds the shared state objects (AppProviders, AppTheme, the
// LocalizationProvider it makes), shows the router's view, keeps the tray menu in the active
// language, and answers the window's close request by hiding the window to the tray with one
// "still running" notification (it turns the prevent-close setting on when it is made); where the
// desktop shows no tray the window is minimised instead, so it is never hidden with no way back,
// and the notification says so. Made once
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

    // The window's close request (a window-manager listener event): prints, then, while
    // prevent-close is on, hides the window (a tray is shown) or minimises it (no tray) with one
    // notification; else destroys it.
    void onWindowClose();

private:
    // Re-applies the theme; the router's view stays.
    void build();
    void _updateSystemTrayWithLocalizedText();
    enum class WindowFate { HiddenToTray, Minimized };

    QCoro::Task<void> _onWindowClose();
    // Whether the tray icon can be seen and clicked now; false when asking fails.
    static QCoro::Task<bool> _isTrayShown();
    // Static so that it also runs when the root is gone meanwhile (then in English).
    static QCoro::Task<void> _showAppMinimizedNotification(QPointer<Kivora> root, WindowFate fate);

    AppLocale _initialLocale;
    LocalizationProvider *_localizationProvider; // child
};
