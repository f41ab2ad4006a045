/*
 * Lays out an icon label, a title and a message between two equal stretches, with an optional
 * caller action slotted in above the bottom stretch, so the group stays vertically centred.
 * restyle draws the icon and colours the message from Theme, and runs on each icon change and each
 * Theme::changed signal; empty texts hide their labels.
 */
#include "toolkit/empty_state.h"

#include "toolkit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace toolkit {

namespace {
constexpr int IconSize = 48;
}

EmptyState::EmptyState(std::optional<IconKind> icon, const QString &title, const QString &message,
                       QWidget *parent)
    : QWidget(parent)
    , _icon(new QLabel(this))
    , _title(new QLabel(this))
    , _message(new QLabel(this))
    , _layout(new QVBoxLayout(this))
{
    _layout->setContentsMargins(24, 32, 24, 32);
    _layout->setSpacing(8);
    // Layout order is stretch, icon, title, message, stretch; setAction counts on the bottom
    // stretch being the last item.
    _layout->addStretch(1);
    // Texts take the whole width so that word wrapping has room; they centre their lines.
    for (QLabel *l : {_icon, _title, _message}) {
        l->setAlignment(Qt::AlignCenter);
        _layout->addWidget(l);
    }
    _title->setWordWrap(true);
    _message->setWordWrap(true);
    QFont f = _title->font();
    f.setPixelSize(18);
    f.setWeight(QFont::DemiBold);
    _title->setFont(f);
    _layout->addStretch(1);
    setIconKind(icon);
    setTitle(title);
    setMessage(message);
    // restyle reruns on theme switches, so the icon tint and message colour follow the current
    // theme.
    connect(&Theme::instance(), &Theme::changed, this, &EmptyState::restyle);
}

void EmptyState::setIconKind(std::optional<IconKind> icon)
{
    _kind = icon;
    restyle();
}

void EmptyState::setTitle(const QString &title)
{
    _title->setText(title);
    _title->setVisible(!title.isEmpty());
}

void EmptyState::setMessage(const QString &message)
{
    _message->setText(message);
    _message->setVisible(!message.isEmpty());
}

QString EmptyState::title() const
{
    return _title->text();
}

QString EmptyState::message() const
{
    return _message->text();
}

void EmptyState::setAction(QWidget *action)
{
    // Passing the current action again would otherwise delete the very widget being kept.
    if (_action == action) {
        return;
    }
    if (_action) {
        _action->hide();
        // Deleted on the event loop; the deletion also takes it out of the layout.
        _action->deleteLater();
    }
    _action = action;
    if (action) {
        // Before the bottom stretch, so the action sits under the message.
        _layout->insertWidget(_layout->count() - 1, action, 0, Qt::AlignHCenter);
    }
}

void EmptyState::restyle()
{
    const Theme &theme = Theme::instance();
    // The icon is rendered at the widget's device pixel ratio and tinted with the theme's tertiary
    // text colour.
    if (_kind) {
        _icon->setPixmap(Icon::pixmap(*_kind, IconSize, theme.color(ColorRole::TertiaryText),
                                      devicePixelRatioF()));
    }
    _icon->setVisible(_kind.has_value());
    QPalette pal = _message->palette();
    pal.setColor(QPalette::WindowText, theme.color(ColorRole::SecondaryText));
    _message->setPalette(pal);
}

} // namespace toolkit
