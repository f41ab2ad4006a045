/*
 * Builds one channel row and keeps its icon colour, state text and switch in step with the
 * MessageChannel it holds. The constructor lays out the widgets once and then calls _refresh();
 * setChannel() and a language change call _refresh() again, which is the only place the channel's
 * state reaches the widgets. A click on the switch does not change the channel itself: the row
 * emits toggleRequested() and waits for the screen to answer with setChannel().
 */
#include "screens/message_preferences/message_channel_row.h"

#include "l10n/app_localizations.h"
#include "toolkit/icon.h"
#include "toolkit/theme.h"
#include "toolkit/toggle_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

toolkit::IconKind channelIcon(MessageChannelType type)
{
    switch (type) {
    case MessageChannelType::whatsapp:
        // WhatsApp and Viber share the phone icon; only SMS gets the mail icon.
        return toolkit::IconKind::Phone;
    case MessageChannelType::viber:
        return toolkit::IconKind::Phone;
    case MessageChannelType::sms:
        return toolkit::IconKind::Mail;
    }
    // Reached only for a value outside the three listed types.
    return toolkit::IconKind::Mail;
}

} // namespace

MessageChannelRow::MessageChannelRow(MessageChannel channel, QWidget *parent)
    : QWidget(parent)
    , _channel(channel)
    , _icon(new QLabel(this))
    , _name(new QLabel(this))
    , _state(new QLabel(this))
    , _toggle(new toolkit::ToggleSwitch(QString(), this))
    , _handle(new QLabel(this))
{
    // Each row gets a distinct object name built from its channel type.
    setObjectName(QStringLiteral("channelRow_") + messageChannelTypeName(channel.type()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    _icon->setFixedSize(24, 24);
    row->addWidget(_icon);
    auto *text = new QVBoxLayout;
    text->setSpacing(0);
    QFont bold = _name->font();
    bold.setBold(true);
    _name->setFont(bold);
    _name->setText(channelName(channel.type()));
    text->addWidget(_name);
    _state->setObjectName(QStringLiteral("channelState"));
    text->addWidget(_state);
    row->addLayout(text, 1);
    _toggle->setObjectName(QStringLiteral("channelToggle"));
    _toggle->setCheckable(true);
    row->addWidget(_toggle);
    _handle->setPixmap(toolkit::Icon::pixmap(
        toolkit::IconKind::DragHandle, 20,
        toolkit::Theme::instance().color(toolkit::ColorRole::SecondaryText), devicePixelRatioF()));
    _handle->setCursor(Qt::OpenHandCursor);
    row->addWidget(_handle);
    // A click flips the switch; the screen decides and shows the result through setChannel().
    connect(_toggle, &QAbstractButton::clicked, this, [this] {
        // Puts the switch back to the held state at once, so it shows a change only after the
        // screen answers with setChannel().
        _toggle->setChecked(_channel.enabled());
        Q_EMIT toggleRequested(_channel.type());
    });
    _refresh();
}

QString MessageChannelRow::channelName(MessageChannelType type)
{
    switch (type) {
    case MessageChannelType::whatsapp:
        return QStringLiteral("WhatsApp");
    case MessageChannelType::viber:
        return QStringLiteral("Viber");
    case MessageChannelType::sms:
        return QStringLiteral("SMS");
    }
    // Reached only for a value outside the three types, giving an empty name.
    return QString();
}

void MessageChannelRow::setChannel(const MessageChannel &channel)
{
    _channel = channel;
    _refresh();
}

void MessageChannelRow::_refresh()
{
    const bool enabled = _channel.enabled();
    // Enabled uses the success status colour and disabled the theme's secondary text colour; the
    // icon and the state text both take this colour.
    const QColor color = enabled
                             ? QColor::fromRgba(toolkit::StatusColor::Success)
                             : toolkit::Theme::instance().color(toolkit::ColorRole::SecondaryText);
    _icon->setPixmap(
        toolkit::Icon::pixmap(channelIcon(_channel.type()), 24, color, devicePixelRatioF()));
    _state->setText(AppLocalizations::textAt(this, enabled
                                                       ? QT_TRANSLATE_NOOP("Kivora", "Enabled")
                                                       : QT_TRANSLATE_NOOP("Kivora", "Disabled")));
    // A style sheet, not the palette: the list's style sheet governs its row widgets.
    _state->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    // Keeps the switch matching the channel after setChannel() or after the click handler has
    // reset it.
    _toggle->setChecked(enabled);
}

void MessageChannelRow::changeEvent(QEvent *event)
{
    // The state text is translated inside _refresh(), so a language change redraws the whole row;
    // the channel names are fixed and are not translated.
    if (event->type() == QEvent::LanguageChange)
        _refresh();
    QWidget::changeEvent(event);
}
