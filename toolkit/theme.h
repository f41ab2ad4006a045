#pragma once

#include <QColor>
#include <QObject>

#include <functional>

namespace toolkit {

enum class ThemeMode { System, Light, Dark };

// Fixed status colours, the same in both themes.
namespace StatusColor {
inline constexpr QRgb Success = 0xFF107C10;
inline constexpr QRgb Warning = 0xFFF7630C;
inline constexpr QRgb Error = 0xFFE81123;
} // namespace StatusColor

// Named colours of the active theme. Alpha is part of the value: several fills are translucent
// layers over the window background, as the Fluent palette defines them.
enum class ColorRole {
    Window,             // the window's own background
    Layer,              // pages and panes laid over the window
    Card,               // cards, info bars, table frames
    CardStroke,         // one-pixel borders of cards and dialogs
    DialogBackground,   // the content area of a dialog
    DialogFooter,       // the button strip of a dialog
    ControlFill,        // rest state of standard buttons and inputs
    ControlFillHover,
    ControlFillPressed,
    ControlFillDisabled,
    ControlStroke,      // borders of standard buttons and inputs
    SubtleHover,        // hover highlight of rows, icon buttons and pane items
    SubtlePressed,
    Divider,
    Text,
    SecondaryText,
    TertiaryText,
    DisabledText,
    Accent,             // filled buttons, selection, focus
    AccentHover,
    AccentPressed,
    AccentDisabled,
    TextOnAccent,
    Success,
    Caution,
    Critical,
    SuccessBackground,
    CautionBackground,
    CriticalBackground,
    AttentionBackground,
    Smoke,              // the dimmed backdrop behind dialogs
};

// The process-wide theme: palette, application style sheet and named colours, light or dark.
// Lives on the UI thread; create it only after the QApplication. Every mode change restyles all
// windows live: the style sheet and palette are reapplied, and custom-painted controls repaint
// on changed().
class Theme : public QObject
{
    Q_OBJECT
public:
    static Theme &instance();

    ThemeMode mode() const { return _mode; }
    // Applies the mode at once; System follows the desktop's light or dark setting from then on.
    void setMode(ThemeMode mode);
    bool isDark() const { return _dark; }

    QColor color(ColorRole role) const;
    static QColor color(ColorRole role, bool dark);

    // A status or category colour chosen for the light theme, as this theme shows it on its
    // pages: unchanged in light; in dark, the theme's own colour of the same meaning for the
    // light status colours (green, red, orange), and any other colour lightened until it stands
    // out from the dark layer (contrast of at least 4.5:1), keeping its hue.
    QColor onSurface(const QColor &lightColor) const;
    static QColor onSurface(const QColor &lightColor, bool dark);

    // Replaces how System mode decides whether the desktop is dark (tests; null restores the
    // platform palette probe). Re-evaluates at once.
    void setSystemDarkProbe(std::function<bool()> probe);

    // The style sheet applied to the application; exposed for the gallery and for tests.
    QString styleSheet() const;

Q_SIGNALS:
    // After the palette and style sheet of a new brightness were applied.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Theme();
    bool systemIsDark();
    void reevaluate(bool force);
    void apply();

    ThemeMode _mode = ThemeMode::System;
    bool _dark = false;
    bool _applying = false;
    std::function<bool()> _probe;
};

} // namespace toolkit
