#pragma once

#include "toolkit/change_notifier.h"
#include "toolkit/theme.h"

#include <QColor>

// One of the two themes the root window is given, as plain data; the toolkit's Theme turns the
// chosen one into palette and control styling.
struct ThemeDescription
{
    bool dark = false;
    QColor accentColor; // the toolkit's orange accent for this brightness

    friend bool operator==(const ThemeDescription &, const ThemeDescription &) = default;
};

// The theme holder of the run: which theme the application shows (System follows the operating
// system's light or dark setting). One process-wide instance, created at its first use; UI
// thread only. The mode is never stored: every run starts with System.
class AppTheme : public toolkit::ChangeNotifier
{
    Q_OBJECT
public:
    // The process-wide instance; owned by this class and never destroyed.
    static AppTheme &instance();

    explicit AppTheme(QObject *parent = nullptr);

    toolkit::ThemeMode mode() const { return _mode; }
    // Stores the mode and notifies, also when it is the mode already set.
    void setMode(toolkit::ThemeMode mode);

    static ThemeDescription lightTheme();
    static ThemeDescription darkTheme();

private:
    toolkit::ThemeMode _mode = toolkit::ThemeMode::System;
};
