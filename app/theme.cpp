#include "theme.h"

AppTheme &AppTheme::instance()
{
    // Leaked on purpose: listeners may still disconnect from it while static objects go away.
    static AppTheme *const theme = new AppTheme;
    return *theme;
}

AppTheme::AppTheme(QObject *parent)
    : toolkit::ChangeNotifier(parent)
{
}

void AppTheme::setMode(toolkit::ThemeMode mode)
{
    _mode = mode;
    notifyListeners();
}

ThemeDescription AppTheme::lightTheme()
{
    return ThemeDescription{false, toolkit::Theme::color(toolkit::ColorRole::Accent, false)};
}

ThemeDescription AppTheme::darkTheme()
{
    return ThemeDescription{true, toolkit::Theme::color(toolkit::ColorRole::Accent, true)};
}
