#pragma once

#include <QFontMetrics>
#include <QString>

class QWidget;

namespace toolkit {

// The one way the toolkit's painted controls shorten a text to its room: the text itself when it
// fits (advances are fractional and rooms whole pixels, so only a text really wider than its room
// is cut), else the text cut at the right with an ellipsis.
//
// A text that had to be cut is noted on `owner` (the widget that paints it; may be null) until a
// later call shows the same text whole, so that a check of a screen can find every label shown
// short: cutTexts(owner) lists them. The note is a dynamic property, bookkeeping beside the
// control's state, so a const painter may make it. UI thread only.
QString elidedText(const QWidget *owner, const QFontMetrics &metrics, const QString &text,
                   int width);

// The full texts that `widget` last had to show cut, in no particular order.
QStringList cutTexts(const QWidget *widget);

} // namespace toolkit
