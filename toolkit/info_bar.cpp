/*
 * A themed message bar built as a row of icon label, rich-text label and close button. Every
 * change of severity, title, message or theme goes through refresh, which rebuilds the icon pixmap
 * and the label's HTML. The rounded background and outline are drawn in paintEvent from the
 * current severity, so a severity change depends on the update() at the end of refresh to repaint.
 * The file-local switches map a severity to the roles and filled icon used inside the bar, while
 * severityColor and severityIcon give the fixed colours and outline icons for use elsewhere.
 */
#include "toolkit/info_bar.h"

#include "toolkit/button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace toolkit {

namespace {

// Each mapping ends with a fallback return after the switch, so a value outside the enum still
// gets the info look.
ColorRole iconRole(InfoSeverity s)
{
    switch (s) {
    case InfoSeverity::Info: return ColorRole::Accent;
    case InfoSeverity::Warning: return ColorRole::Caution;
    case InfoSeverity::Error: return ColorRole::Critical;
    case InfoSeverity::Success: return ColorRole::Success;
    }
    return ColorRole::Accent;
}

ColorRole fillRole(InfoSeverity s)
{
    switch (s) {
    case InfoSeverity::Info: return ColorRole::AttentionBackground;
    case InfoSeverity::Warning: return ColorRole::CautionBackground;
    case InfoSeverity::Error: return ColorRole::CriticalBackground;
    case InfoSeverity::Success: return ColorRole::SuccessBackground;
    }
    return ColorRole::AttentionBackground;
}

IconKind filledIcon(InfoSeverity s)
{
    switch (s) {
    case InfoSeverity::Info: return IconKind::InformationFilled;
    case InfoSeverity::Warning: return IconKind::WarningFilled;
    case InfoSeverity::Error: return IconKind::ErrorFilled;
    case InfoSeverity::Success: return IconKind::SuccessFilled;
    }
    return IconKind::InformationFilled;
}

} // namespace

InfoBar::InfoBar(InfoSeverity severity, const QString &title, const QString &message,
                 QWidget *parent)
    : QFrame(parent)
    , _severity(severity)
    , _titleText(title)
    , _messageText(message)
    , _icon(new QLabel(this))
    , _text(new QLabel(this))
    , _close(Button::iconOnly(IconKind::Close, QString(), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 6, 10);
    row->setSpacing(12);
    _icon->setFixedSize(16, 16);
    // AlignTop keeps the icon level with the first line when a long message wraps onto several
    // lines.
    row->addWidget(_icon, 0, Qt::AlignTop | Qt::AlignLeft);
    _text->setWordWrap(true);
    _text->setTextFormat(Qt::RichText);
    // Mouse selection lets the message be selected and copied.
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(_text, 1);
    _close->setFixedSize(32, 32);
    _close->setIconPixelSize(14);
    row->addWidget(_close, 0, Qt::AlignTop);
    // The bar only forwards the click and does not hide itself; the inline owner or InfoBarHost
    // decides what happens.
    connect(_close, &QPushButton::clicked, this, &InfoBar::closeRequested);
    // The icon tint and text colour are baked into the pixmap and the HTML, so a theme change must
    // rebuild them rather than just repaint.
    connect(&Theme::instance(), &Theme::changed, this, &InfoBar::refresh);
    // A Minimum vertical policy keeps a layout from squeezing the bar below its hinted height, so
    // wrapped text is not clipped.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Runs last, once all child widgets exist, to fill in the initial pixmap and text.
    refresh();
}

void InfoBar::setSeverity(InfoSeverity severity)
{
    _severity = severity;
    refresh();
}

void InfoBar::setTitle(const QString &title)
{
    _titleText = title;
    refresh();
}

void InfoBar::setMessage(const QString &message)
{
    _messageText = message;
    refresh();
}

void InfoBar::setClosable(bool closable)
{
    _close->setVisible(closable);
}

bool InfoBar::isClosable() const
{
    // This uses isHidden rather than isVisible, so the answer reflects setClosable even before the
    // bar itself is shown.
    return !_close->isHidden();
}

QColor InfoBar::severityColor(InfoSeverity severity)
{
    switch (severity) {
    case InfoSeverity::Info: return Theme::instance().color(ColorRole::Text);
    // These colours come from StatusColor and stay the same in both themes, unlike the theme roles
    // that refresh uses inside the bar.
    case InfoSeverity::Warning: return QColor::fromRgba(StatusColor::Warning);
    case InfoSeverity::Error: return QColor::fromRgba(StatusColor::Error);
    case InfoSeverity::Success: return QColor::fromRgba(StatusColor::Success);
    }
    return Theme::instance().color(ColorRole::Text);
}

IconKind InfoBar::severityIcon(InfoSeverity severity)
{
    switch (severity) {
    case InfoSeverity::Info: return IconKind::Information;
    case InfoSeverity::Warning: return IconKind::Warning;
    case InfoSeverity::Error: return IconKind::Error;
    case InfoSeverity::Success: return IconKind::Checkmark;
    }
    return IconKind::Information;
}

void InfoBar::refresh()
{
    const Theme &theme = Theme::instance();
    // The pixmap is made at the widget's current device pixel ratio so the 16-pixel icon stays
    // sharp on high-DPI screens.
    _icon->setPixmap(Icon::pixmap(filledIcon(_severity), 16, theme.color(iconRole(_severity)),
                                  devicePixelRatioF()));
    // The label is rich text, so the theme's text colour has to be written into the HTML. HexArgb
    // keeps its alpha.
    const QString text = theme.color(ColorRole::Text).name(QColor::HexArgb);
    QString html = QStringLiteral("<span style=\"color:%1\">").arg(text);
    if (!_titleText.isEmpty()) {
        // Title and message are HTML-escaped, so markup in them shows literally. For example,
        // title "Saved" with message "a<b" and a newline then "c" gives <b>Saved</b>, three
        // non-breaking spaces, then a&lt;b<br>c.
        html += QStringLiteral("<b>%1</b>").arg(_titleText.toHtmlEscaped());
        if (!_messageText.isEmpty()) {
            // The spacer appears only when both a title and a message are present.
            html += QStringLiteral("&nbsp;&nbsp;&nbsp;");
        }
    }
    html += _messageText.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    html += QStringLiteral("</span>");
    _text->setText(html);
    update();
}

void InfoBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    p.setPen(QPen(theme.color(ColorRole::CardStroke), 1));
    p.setBrush(theme.color(fillRole(_severity)));
    // The half-pixel inset puts the one-pixel antialiased outline on whole pixels, fully inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

} // namespace toolkit
