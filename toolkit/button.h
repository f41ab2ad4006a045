#pragma once

#include "toolkit/icon.h"

#include <QPushButton>

#include <optional>

namespace toolkit {

class ProgressRing;

enum class ButtonStyle {
    Standard,    // neutral fill with a border
    Accent,      // filled with the theme's accent
    Filled,      // filled with fillColor() (e.g. green or orange actions)
    Destructive, // filled red
    Subtle,      // transparent until hovered; the style of icon-only buttons
    Link,        // accent text, no fill: a hyperlink
    LoadMore,    // standard look, full width and taller: "load more" at the end of a list
};

// A Fluent push button. Any style can carry an icon before the text and a smaller icon after
// it, and can be put in a busy state: disabled, with a small progress ring before a busy text.
class Button : public QPushButton
{
    Q_OBJECT
public:
    explicit Button(const QString &text = {}, QWidget *parent = nullptr);
    Button(ButtonStyle style, const QString &text, QWidget *parent = nullptr);

    // A square, subtle, icon-only button; the tooltip names its action.
    static Button *iconOnly(IconKind icon, const QString &toolTip, QWidget *parent = nullptr);

    ButtonStyle buttonStyle() const { return _style; }
    void setButtonStyle(ButtonStyle style);

    // Fill of ButtonStyle::Filled; ignored by the other styles.
    QColor fillColor() const { return _fill; }
    void setFillColor(const QColor &color);

    // Text and icon colour for Standard, Subtle and Link (e.g. a red "delete" action);
    // invalid follows the theme.
    void setForegroundColor(const QColor &color);

    void setIconKind(std::optional<IconKind> icon);
    std::optional<IconKind> iconKind() const { return _icon; }
    void setTrailingIconKind(std::optional<IconKind> icon);
    // Leading icon side in pixels (default 16); the trailing icon is drawn at 3/4 of it.
    void setIconPixelSize(int size);
    // Draws the text in bold (a chosen tab), measured so: unlike a bold font set on the button,
    // it survives the style sheet's polish.
    void setTextBold(bool bold);
    bool isTextBold() const { return _textBold; }

    // Busy: disabled, a progress ring, and busyText in place of the text when it is not empty.
    // Leaving the busy state restores the text and the enabled state from before.
    void setBusy(bool busy, const QString &busyText = {});
    bool isBusy() const { return _busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    struct Layout {
        QRect lead;
        QRect text;
        QRect trail;
    };
    Layout contentLayout() const;
    QString shownText() const;
    QFont textFont() const;
    QColor foreground() const;
    QColor background() const;
    int leadSize() const;
    void applyStyle();

    ButtonStyle _style = ButtonStyle::Standard;
    QColor _fill;
    QColor _foreground;
    std::optional<IconKind> _icon;
    std::optional<IconKind> _trailing;
    int _iconSize = 16;
    bool _textBold = false;
    bool _busy = false;
    bool _enabledBeforeBusy = true;
    bool _hovered = false;
    QString _busyText;
    ProgressRing *_ring = nullptr;
};

} // namespace toolkit
