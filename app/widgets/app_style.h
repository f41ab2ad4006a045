#pragma once

#include <QColor>

#include <chrono>

// Values the application's screens share for how they look and tell the user things.
namespace AppStyle {

// How long a screen's info bar stays up (shorter than the toolkit's default).
inline constexpr std::chrono::milliseconds kBarDuration{3000};
// Status colours: green for active / success, orange for a warning, red for invalid / low.
inline const QColor kGreen{0x10, 0x7C, 0x10};
inline const QColor kOrange{0xF7, 0x63, 0x0C};
inline const QColor kRed{0xE8, 0x11, 0x23};

} // namespace AppStyle
