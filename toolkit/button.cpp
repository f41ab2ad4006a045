/*
 * Draws a QPushButton in one of several styles, with an optional leading icon, text and trailing
 * icon. contentLayout centres these pieces inside the padding, and paintEvent draws from it.
 * setBusy, resizeEvent and changeEvent use its lead rectangle to place a ProgressRing child that
 * takes the icon's place while busy. sizeHint repeats the same width sums, so the preferred size
 * matches what is painted. Busy mode disables the button and later restores the enabled state it
 * had before. Colours follow the style, hover, press and enabled state, and are read from Theme at
 * paint time.
 */
#include "toolkit/button.h"
#include "toolkit/elided_text.h"

#include "toolkit/progress_ring.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace toolkit {

namespace {
// These are the padding on each side and the gap between the lead and the text; the gap before a
// trailing icon is kGap - 2, which is 6.
constexpr int kPadding = 11;
constexpr int kGap = 8;
constexpr int kRadius = 4;

bool isFilledStyle(ButtonStyle s)
{
    return s == ButtonStyle::Accent || s == ButtonStyle::Filled || s == ButtonStyle::Destructive;
}
} // namespace

Button::Button(const QString &text, QWidget *parent)
    : Button(ButtonStyle::Standard, text, parent)
{
}

// _fill is read only by the Filled style; Destructive uses the error colour instead.
Button::Button(ButtonStyle style, const QString &text, QWidget *parent)
    : QPushButton(text, parent)
    , _fill(QColor::fromRgba(StatusColor::Success))
{
    setAttribute(Qt::WA_Hover);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    setButtonStyle(style);
}

Button *Button::iconOnly(IconKind icon, const QString &toolTip, QWidget *parent)
{
    // The empty text sends sizeHint into its icon-only branch. The tooltip doubles as the
    // accessible name, since there is no visible label.
    auto *b = new Button(ButtonStyle::Subtle, QString(), parent);
    b->setIconKind(icon);
    b->setToolTip(toolTip);
    b->setAccessibleName(toolTip);
    return b;
}

void Button::setButtonStyle(ButtonStyle style)
{
    _style = style;
    applyStyle();
}

void Button::applyStyle()
{
    setSizePolicy(_style == ButtonStyle::LoadMore ? QSizePolicy::Expanding : QSizePolicy::Minimum,
                  QSizePolicy::Fixed);
    setCursor(_style == ButtonStyle::Link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The ring's colour depends on the style, so a style change must recolour a ring that already
    // exists.
    if (_ring) {
        _ring->setColor(isFilledStyle(_style) ? foreground() : QColor());
    }
    updateGeometry();
    update();
}

void Button::setFillColor(const QColor &color)
{
    _fill = color;
    update();
}

void Button::setForegroundColor(const QColor &color)
{
    _foreground = color;
    update();
}

void Button::setIconKind(std::optional<IconKind> icon)
{
    _icon = icon;
    updateGeometry();
    update();
}

void Button::setTrailingIconKind(std::optional<IconKind> icon)
{
    _trailing = icon;
    updateGeometry();
    update();
}

void Button::setIconPixelSize(int size)
{
    // The size is kept within 8 to 48, so 60 becomes 48.
    _iconSize = qBound(8, size, 48);
    updateGeometry();
    update();
}

void Button::setBusy(bool busy, const QString &busyText)
{
    // When the state does not change, only the text is updated. Otherwise a second setBusy(true)
    // would record the already-disabled state, and setBusy(false) would then leave the button
    // disabled.
    if (busy == _busy) {
        _busyText = busyText;
        update();
        return;
    }
    // _busy and _busyText are set before contentLayout is called below, so the lead rectangle is
    // already the 16-pixel busy one and the width of the busy text.
    _busy = busy;
    _busyText = busyText;
    if (busy) {
        _enabledBeforeBusy = isEnabled();
        setEnabled(false);
        if (!_ring) {
            // The ring is created once and reused. It passes mouse events through to the button
            // beneath it.
            _ring = new ProgressRing(16, this);
            _ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        _ring->setColor(isFilledStyle(_style) ? foreground() : QColor());
        _ring->setGeometry(contentLayout().lead);
        _ring->show();
    } else {
        if (_ring) {
            _ring->hide();
        }
        // This restores whatever enabled state the button had when busy mode began.
        setEnabled(_enabledBeforeBusy);
    }
    updateGeometry();
    update();
}

QString Button::shownText() const
{
    // Busy text replaces the label only when it is non-empty; an empty busy text keeps the normal
    // label.
    return _busy && !_busyText.isEmpty() ? _busyText : text();
}

int Button::leadSize() const
{
    if (_busy) {
        // This matches the ring's fixed size of 16, so while busy the icon's slot is always 16
        // pixels, whatever the icon size.
        return 16;
    }
    return _icon ? _iconSize : 0;
}

void Button::setTextBold(bool bold)
{
    if (bold == _textBold)
        return;
    _textBold = bold;
    updateGeometry();
    update();
}

QFont Button::textFont() const
{
    QFont f = font();
    if (_textBold)
        f.setBold(true);
    return f;
}

Button::Layout Button::contentLayout() const
{
    const QFontMetrics fm(textFont());
    const QString t = shownText();
    const int lead = leadSize();
    // The trailing icon is three quarters of the icon size, so 16 gives 12. It is hidden while
    // busy.
    const int trail = _trailing && !_busy ? qRound(_iconSize * 0.75) : 0;
    const int textW = t.isEmpty() ? 0 : fm.horizontalAdvance(t);
    int total = lead + textW + trail;
    if (lead && textW) {
        total += kGap;
    }
    if (trail && (textW || lead)) {
        total += kGap - 2;
    }
    // For example, take width 120, a 16-pixel icon and text 50 wide: total is 16+50+8=74, avail is
    // 98, so x is 11+12=23. The lead goes at 23 and the text at 47, with room 120-11-47=62 for its
    // 50 pixels. When the content is wider than avail, x stays at kPadding.
    const int avail = width() - 2 * kPadding;
    int x = kPadding + qMax(0, (avail - total) / 2);
    const int cy = height() / 2;
    Layout l;
    if (lead) {
        l.lead = QRect(x, cy - lead / 2, lead, lead);
        x += lead + (textW ? kGap : 0);
    }
    // The text is clipped to what is left before the right padding and the trailing icon;
    // paintEvent elides it to this width.
    const int textRoom = qMax(0, width() - kPadding - x - (trail ? trail + kGap - 2 : 0));
    l.text = QRect(x, 0, qMin(textW, textRoom), height());
    x += l.text.width();
    if (trail) {
        x += kGap - 2;
        l.trail = QRect(x, cy - trail / 2, trail, trail);
    }
    return l;
}

QSize Button::sizeHint() const
{
    const QFontMetrics fm(textFont());
    const QString t = shownText();
    const int lead = leadSize();
    const int trail = _trailing && !_busy ? qRound(_iconSize * 0.75) : 0;
    const int textW = t.isEmpty() ? 0 : fm.horizontalAdvance(t);
    // Every style is 32 high except LoadMore, which is 40.
    const int height = _style == ButtonStyle::LoadMore ? 40 : 32;
    if (textW == 0 && trail == 0) {
        // Icon-only: a square.
        return {qMax(height, lead + 16), height};
    }
    // With a 16-pixel icon and text 50 wide, this is 22+16+50+8=96.
    int w = 2 * kPadding + lead + textW + trail;
    if (lead && textW) {
        w += kGap;
    }
    if (trail) {
        w += kGap - 2;
    }
    return {qMax(w, 32), height};
}

QSize Button::minimumSizeHint() const
{
    const QSize s = sizeHint();
    // The width may shrink to 32 plus the lead, so a layout can squeeze long text, which
    // paintEvent then elides.
    return {qMin(s.width(), 32 + leadSize()), s.height()};
}

QColor Button::foreground() const
{
    const Theme &theme = Theme::instance();
    // Filled styles handle being disabled inside the switch; every other style gets the disabled
    // text colour here.
    if (!isEnabled() && !isFilledStyle(_style)) {
        return theme.color(ColorRole::DisabledText);
    }
    switch (_style) {
    case ButtonStyle::Accent:
        return isEnabled() ? theme.color(ColorRole::TextOnAccent)
                           : theme.color(ColorRole::DisabledText);
    case ButtonStyle::Filled:
    // Text on these styles stays white; when disabled it drops to alpha 200.
    case ButtonStyle::Destructive: return isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 200);
    case ButtonStyle::Link:
        return _foreground.isValid() ? _foreground : theme.color(ColorRole::Accent);
    default: return _foreground.isValid() ? _foreground : theme.color(ColorRole::Text);
    }
}

QColor Button::background() const
{
    const Theme &theme = Theme::instance();
    const bool down = isDown();
    // Hover counts only while enabled, and being pressed takes precedence over hover in each
    // style.
    const bool hover = _hovered && isEnabled();
    switch (_style) {
    case ButtonStyle::Accent:
        if (!isEnabled()) {
            return theme.color(ColorRole::AccentDisabled);
        }
        return theme.color(down    ? ColorRole::AccentPressed
                           : hover ? ColorRole::AccentHover
                                   : ColorRole::Accent);
    case ButtonStyle::Filled:
    case ButtonStyle::Destructive: {
        // Destructive always uses the error colour and ignores setFillColor.
        QColor base = _style == ButtonStyle::Filled ? _fill : QColor::fromRgba(StatusColor::Error);
        if (!isEnabled()) {
            base.setAlphaF(0.45);
            return base;
        }
        return down ? base.darker(115) : hover ? base.lighter(110) : base;
    }
    // These styles have no fill at rest and no separate disabled colour.
    case ButtonStyle::Subtle:
    case ButtonStyle::Link:
        if (down) {
            return theme.color(ColorRole::SubtlePressed);
        }
        return hover ? theme.color(ColorRole::SubtleHover) : QColor(Qt::transparent);
    case ButtonStyle::Standard:
    case ButtonStyle::LoadMore:
        if (!isEnabled()) {
            return theme.color(ColorRole::ControlFillDisabled);
        }
        return theme.color(down    ? ColorRole::ControlFillPressed
                           : hover ? ColorRole::ControlFillHover
                                   : ColorRole::ControlFill);
    }
    // This is reached only for a style value outside the cases above.
    return Qt::transparent;
}

void Button::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel stroke on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(background());
    if (_style == ButtonStyle::Standard || _style == ButtonStyle::LoadMore) {
        p.setPen(QPen(Theme::instance().color(ColorRole::ControlStroke), 1));
    }
    p.drawRoundedRect(box, kRadius, kRadius);

    const Layout l = contentLayout();
    const QColor fg = foreground();
    // While busy, the ring occupies the lead rectangle, so the icon is not drawn there.
    if (_icon && !_busy) {
        Icon::paint(&p, l.lead, *_icon, fg);
    }
    // The text rectangle is empty when there is no text or no room left for it.
    if (!l.text.isEmpty()) {
        p.setPen(fg);
        QFont f = textFont();
        f.setUnderline(_style == ButtonStyle::Link && _hovered);
        p.setFont(f);
        const QString t = elidedText(this, QFontMetrics(f), shownText(), l.text.width());
        p.drawText(l.text, Qt::AlignVCenter | Qt::AlignLeft, t);
    }
    if (_trailing && !_busy) {
        Icon::paint(&p, l.trail, *_trailing, fg);
    }
}

void Button::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // Centring depends on the width, so the ring must follow the recomputed lead rectangle.
    if (_ring) {
        _ring->setGeometry(contentLayout().lead);
    }
}

void Button::enterEvent(QEnterEvent *event)
{
    // The hover flag feeds background() and the Link underline; Qt::WA_Hover is set in the
    // constructor.
    _hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void Button::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void Button::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // An enabled change alters the colours. A font change alters the text width, and with it where
    // the centred lead and ring sit.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) {
        if (_ring) {
            _ring->setGeometry(contentLayout().lead);
        }
        update();
    }
}

} // namespace toolkit
