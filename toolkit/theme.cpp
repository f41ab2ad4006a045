/*
 * Keeps the application's light or dark look. Each named colour comes from a fixed light/dark
 * pair, and the active side of every pair is turned into an application palette and style sheet;
 * custom-painted widgets learn of it through changed(). Construction, setMode(), a new probe and,
 * in System mode, desktop theme or palette events caught by the application-wide event filter all
 * go through reevaluate(), which calls apply() when something must be reapplied. _applying is
 * raised around the palette writes done here, so the filter does not take the theme's own changes
 * for a desktop change. onSurface() adapts light-theme colours for dark pages by WCAG contrast.
 */
#include "toolkit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace toolkit {

namespace {

// Both values carry alpha in the top byte, so translucent roles stay translucent until over()
// composes them onto a base.
struct Pair {
    QRgb light;
    QRgb dark;
};

// Maps a role to its light and dark values; a role outside the switch gets opaque black for light
// and opaque white for dark.
Pair pairFor(ColorRole role)
{
    switch (role) {
    case ColorRole::Window: return {0xFFF3F3F3, 0xFF202020};
    case ColorRole::Layer: return {0x80FFFFFF, 0x4C3A3A3A};
    case ColorRole::Card: return {0xB3FFFFFF, 0x0DFFFFFF};
    case ColorRole::CardStroke: return {0x0F000000, 0x19000000};
    case ColorRole::DialogBackground: return {0xFFFFFFFF, 0xFF2B2B2B};
    case ColorRole::DialogFooter: return {0xFFF3F3F3, 0xFF202020};
    case ColorRole::ControlFill: return {0xB3FFFFFF, 0x0FFFFFFF};
    case ColorRole::ControlFillHover: return {0x80F9F9F9, 0x15FFFFFF};
    case ColorRole::ControlFillPressed: return {0x4DF9F9F9, 0x08FFFFFF};
    case ColorRole::ControlFillDisabled: return {0x4DF9F9F9, 0x0BFFFFFF};
    case ColorRole::ControlStroke: return {0x29000000, 0x24FFFFFF};
    case ColorRole::SubtleHover: return {0x09000000, 0x0FFFFFFF};
    case ColorRole::SubtlePressed: return {0x06000000, 0x0AFFFFFF};
    case ColorRole::Divider: return {0x14000000, 0x15FFFFFF};
    case ColorRole::Text: return {0xE4000000, 0xFFFFFFFF};
    case ColorRole::SecondaryText: return {0x9E000000, 0xC5FFFFFF};
    case ColorRole::TertiaryText: return {0x72000000, 0x87FFFFFF};
    case ColorRole::DisabledText: return {0x5C000000, 0x5DFFFFFF};
    case ColorRole::Accent: return {0xFFD06201, 0xFFF87A30};
    case ColorRole::AccentHover: return {0xFFDA7316, 0xFFF98B48};
    case ColorRole::AccentPressed: return {0xFFE0874A, 0xFFE26D28};
    case ColorRole::AccentDisabled: return {0x37000000, 0x28FFFFFF};
    case ColorRole::TextOnAccent: return {0xFFFFFFFF, 0xFF000000};
    case ColorRole::Success: return {0xFF0F7B0F, 0xFF6CCB5F};
    case ColorRole::Caution: return {0xFF9D5D00, 0xFFFCE100};
    case ColorRole::Critical: return {0xFFC42B1C, 0xFFFF99A4};
    case ColorRole::SuccessBackground: return {0xFFDFF6DD, 0xFF393D1B};
    case ColorRole::CautionBackground: return {0xFFFFF4CE, 0xFF433519};
    case ColorRole::CriticalBackground: return {0xFFFDE7E9, 0xFF442726};
    case ColorRole::AttentionBackground: return {0xFFF6F6F6, 0xFF2E2E2E};
    case ColorRole::Smoke: return {0x4D000000, 0x66000000};
    }
    return {0xFF000000, 0xFFFFFFFF};
}

// Writes a colour as a style-sheet rgba() with every channel, alpha included, as an integer from 0
// to 255.
QString css(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// Translucent fills are composed over the window colour where Qt needs an opaque palette entry.
QColor over(const QColor &top, const QColor &base)
{
    // Straight alpha blend per channel; the result is opaque and the base's own alpha is ignored.
    // Example: white at alpha 0.5 over black gives 0.5 in each channel.
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + base.redF() * (1 - a),
                            top.greenF() * a + base.greenF() * (1 - a),
                            top.blueF() * a + base.blueF() * (1 - a));
}

} // namespace

Theme &Theme::instance()
{
    // Owned by the application object, so it goes away with it and never outlives the palette.
    static QPointer<Theme> theme;
    // The QPointer turns null once the application deletes the theme, so a later call builds a
    // fresh one instead of returning a dangling reference.
    if (!theme) {
        theme = new Theme();
    }
    return *theme;
}

Theme::Theme()
    : QObject(qApp)
{
    Q_ASSERT(qApp);
    // Sets the application-wide font to 14 pixels, keeping the rest of the current application
    // font.
    QFont font = QApplication::font();
    font.setPixelSize(14);
    QApplication::setFont(font);
    // A filter on the application object sees events for every object, which is how eventFilter()
    // catches desktop theme and palette changes.
    qApp->installEventFilter(this);
    // Forced so the palette and style sheet are applied and changed() fires even when the first
    // brightness equals the default _dark of false.
    reevaluate(true);
}

void Theme::setMode(ThemeMode mode)
{
    _mode = mode;
    // Forced: even a mode that keeps the same brightness reapplies the palette and emits
    // changed().
    reevaluate(true);
}

namespace {

// WCAG relative luminance of an opaque colour.
double luminance(const QColor &color)
{
    // Converts one sRGB channel in 0..1 to linear light, as the WCAG luminance formula needs.
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The ratio runs from 1 (same luminance) to 21 (black against white); the 0.05 terms keep pure
    // black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

QColor Theme::onSurface(const QColor &lightColor) const
{
    return onSurface(lightColor, _dark);
}

QColor Theme::onSurface(const QColor &lightColor, bool dark)
{
    // Light mode and invalid colours pass through unchanged.
    if (!dark || !lightColor.isValid())
        return lightColor;
    // Compared with alpha forced opaque, so a translucent variant of one of these colours still
    // maps to the dark role.
    const QRgb rgb = lightColor.rgb() | 0xFF000000;
    // The light theme's status colours and the administration screens' (green, red, orange).
    switch (rgb) {
    case 0xFF107C10:
    case 0xFF0F7B0F:
        return color(ColorRole::Success, true);
    case 0xFFE81123:
    case 0xFFC42B1C:
        return color(ColorRole::Critical, true);
    case 0xFF9D5D00:
        return color(ColorRole::Caution, true);
    default:
        break;
    }
    // The dark layer colour with its alpha dropped: the contrast target is its raw RGB, not the
    // layer composed over the window.
    const QColor layer = QColor::fromRgb(color(ColorRole::Layer, true).rgb() | 0xFF000000);
    QColor shown = lightColor.toHsl();
    // Raises HSL lightness by 0.04 per step, keeping hue, saturation and alpha, for at most 20
    // steps, and stops once contrast reaches 4.5:1. Example: a colour at lightness 0.30 that first
    // passes at 0.62 takes 8 steps; one still below 4.5 after 20 steps is returned as it then
    // stands.
    for (int step = 0; step < 20 && contrast(shown, layer) < 4.5; ++step) {
        shown.setHslF(shown.hslHueF(), shown.hslSaturationF(),
                      std::min(1.0, shown.lightnessF() + 0.04), shown.alphaF());
    }
    return shown.toRgb();
}

QColor Theme::color(ColorRole role) const
{
    return color(role, _dark);
}

QColor Theme::color(ColorRole role, bool dark)
{
    const Pair p = pairFor(role);
    // fromRgba keeps the table's alpha, so callers painting with translucent roles get the layered
    // look.
    return QColor::fromRgba(dark ? p.dark : p.light);
}

void Theme::setSystemDarkProbe(std::function<bool()> probe)
{
    // The probe is consulted only in System mode; under Light or Dark the re-evaluation keeps the
    // brightness the mode fixes.
    _probe = std::move(probe);
    reevaluate(false);
}

bool Theme::systemIsDark()
{
    if (_probe) {
        // A probe replaces the palette inspection entirely, so the application palette is not
        // touched on this path.
        return _probe();
    }
    // An application palette without resolved roles falls back to the platform theme's palette,
    // which is the only public view of the desktop's scheme before QStyleHints::colorScheme.
    _applying = true;
    // While _applying is raised, eventFilter() does not treat palette events caused by this reset
    // as a desktop change.
    QApplication::setPalette(QPalette());
    const QPalette platform = QGuiApplication::palette();
    _applying = false;
    // Dark when the platform's window background is less light than its window text.
    return platform.color(QPalette::Window).lightness() < platform.color(QPalette::WindowText).lightness();
}

void Theme::reevaluate(bool force)
{
    // Starts from the current value; each mode case then overwrites it.
    bool dark = _dark;
    switch (_mode) {
    case ThemeMode::Light: dark = false; break;
    case ThemeMode::Dark: dark = true; break;
    case ThemeMode::System: dark = systemIsDark(); break;
    }
    const bool flipped = dark != _dark;
    _dark = dark;
    // The System probe resets the application palette, so it is always put back.
    if (force || flipped || _mode == ThemeMode::System) {
        apply();
    }
    // changed() is kept for brightness flips and forced runs, so custom-painted widgets do not
    // repaint for a palette that was only put back. Example: in System mode, a desktop event that
    // leaves the look light reapplies the palette without emitting; a switch to dark does both.
    if (force || flipped) {
        Q_EMIT changed();
    }
}

void Theme::apply()
{
    // Raised for the whole palette and style-sheet write, so the events these cause do not
    // re-enter reevaluate() through eventFilter().
    _applying = true;
    const QColor window = color(ColorRole::Window);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, color(ColorRole::Text));
    p.setColor(QPalette::Base, color(ColorRole::DialogBackground));
    p.setColor(QPalette::AlternateBase, over(color(ColorRole::SubtleHover), window));
    p.setColor(QPalette::Text, color(ColorRole::Text));
    p.setColor(QPalette::PlaceholderText, color(ColorRole::SecondaryText));
    p.setColor(QPalette::Button, over(color(ColorRole::ControlFill), window));
    p.setColor(QPalette::ButtonText, color(ColorRole::Text));
    p.setColor(QPalette::Highlight, color(ColorRole::Accent));
    p.setColor(QPalette::HighlightedText, color(ColorRole::TextOnAccent));
    p.setColor(QPalette::ToolTipBase, color(ColorRole::DialogBackground));
    p.setColor(QPalette::ToolTipText, color(ColorRole::Text));
    p.setColor(QPalette::Link, color(ColorRole::Accent));
    p.setColor(QPalette::Mid, over(color(ColorRole::ControlStroke), window));
    // Only these three text roles get a disabled colour here; other disabled roles keep what the
    // palette gives them.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, color(ColorRole::DisabledText));
    }
    QApplication::setPalette(p);
    // The style sheet is rebuilt on each apply, since its colours are written into the text for
    // the current brightness.
    qApp->setStyleSheet(styleSheet());
    _applying = false;
}

QString Theme::styleSheet() const
{
    // Every colour is read for the current brightness, so the text holds only until the next flip.
    const auto c = [this](ColorRole r) { return css(color(r)); };
    const QColor window = color(ColorRole::Window);
    // Input fills are composed over the window so the style sheet gets opaque colours.
    const QString input = css(over(color(ColorRole::ControlFill), window));
    const QString inputHover = css(over(color(ColorRole::ControlFillHover), window));
    const QString popup = c(ColorRole::DialogBackground);
    QString s;
    s += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox {"
                        " background: %1; color: %2; border: 1px solid %3;"
                        " border-bottom: 1px solid %4; border-radius: 4px; padding: 4px 8px;"
                        " selection-background-color: %5; selection-color: %6; }")
             .arg(input, c(ColorRole::Text), c(ColorRole::ControlStroke),
                  c(ColorRole::SecondaryText), c(ColorRole::Accent), c(ColorRole::TextOnAccent));
    s += QStringLiteral("QLineEdit:hover, QPlainTextEdit:hover { background: %1; }").arg(inputHover);
    s += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus {"
                        " background: %1; border-bottom: 2px solid %2; }")
             .arg(popup, c(ColorRole::Accent));
    // Matches editors whose dynamic property error is "true", giving them the thicker bottom
    // border in the critical colour.
    s += QStringLiteral("QLineEdit[error=\"true\"], QPlainTextEdit[error=\"true\"] {"
                        " border-bottom: 2px solid %1; }")
             .arg(c(ColorRole::Critical));
    s += QStringLiteral("QLineEdit:disabled, QPlainTextEdit:disabled { color: %1; }")
             .arg(c(ColorRole::DisabledText));
    // Object names such as toolkitPopup and toolkitTransparent let individual widgets opt into
    // these rules.
    s += QStringLiteral("QComboBox QAbstractItemView, QListView#toolkitPopup {"
                        " background: %1; color: %2; border: 1px solid %3; outline: 0;"
                        " selection-background-color: %4; selection-color: %2; padding: 4px; }")
             .arg(popup, c(ColorRole::Text), c(ColorRole::CardStroke), c(ColorRole::SubtleHover));
    s += QStringLiteral("QComboBox QAbstractItemView::item { min-height: 32px; padding: 0 8px; }");
    s += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }"
                        "QMenu::item { padding: 6px 24px 6px 12px; border-radius: 4px; }"
                        "QMenu::item:selected { background: %4; }")
             .arg(popup, c(ColorRole::Text), c(ColorRole::CardStroke), c(ColorRole::SubtleHover));
    s += QStringLiteral("QToolTip { background: %1; color: %2; border: 1px solid %3;"
                        " padding: 4px 8px; border-radius: 4px; }")
             .arg(popup, c(ColorRole::Text), c(ColorRole::CardStroke));
    s += QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#qt_scrollarea_viewport,"
                        " QAbstractScrollArea#toolkitTransparent { background: transparent; border: none; }");
    s += QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
                        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
                        "QScrollBar::handle { background: %1; border-radius: 3px; min-height: 24px;"
                        " min-width: 24px; }"
                        "QScrollBar::handle:hover { background: %2; }"
                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
             .arg(c(ColorRole::TertiaryText), c(ColorRole::SecondaryText));
    s += QStringLiteral("QCalendarWidget QWidget { alternate-background-color: %1; }"
                        "QCalendarWidget QAbstractItemView { background: %2; color: %3;"
                        " selection-background-color: %4; selection-color: %5; }"
                        "QCalendarWidget QToolButton { color: %3; background: transparent;"
                        " padding: 4px; }"
                        "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %2; }")
             .arg(popup, popup, c(ColorRole::Text), c(ColorRole::Accent),
                  c(ColorRole::TextOnAccent));
    s += QStringLiteral("QListWidget { background: transparent; border: none; outline: 0; }"
                        "QListWidget::item { background: transparent; }");
    return s;
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    // Only System mode follows the desktop; palette changes count only when sent to the
    // application object, and none count while this class is writing the palette itself.
    if (!_applying && _mode == ThemeMode::System &&
        (type == QEvent::ThemeChange || (type == QEvent::ApplicationPaletteChange && watched == qApp))) {
        // One desktop change reaches every window; evaluate once after they all got it.
        if (!property("_pending").toBool()) {
            // A dynamic property marks a pending evaluation, so a burst of events queues a single
            // zero-delay timer.
            setProperty("_pending", true);
            QTimer::singleShot(0, this, [this] {
                setProperty("_pending", false);
                reevaluate(false);
            });
        }
    }
    // The event is never consumed, so every object still receives it.
    return QObject::eventFilter(watched, event);
}

} // namespace toolkit
