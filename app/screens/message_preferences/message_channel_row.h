#pragma once

#include "models/message_channel.h"

#include <QWidget>

class QLabel;

namespace toolkit {
class ToggleSwitch;
} // namespace toolkit

// One row of the channels card: the channel's icon, its name, "Enabled" or "Disabled" (icon and
// state in the state's colour), a switch and a drag handle. The row shows a channel and
// reports the switch; the screen keeps the list.
class MessageChannelRow : public QWidget
{
    Q_OBJECT
public:
    explicit MessageChannelRow(MessageChannel channel, QWidget *parent = nullptr);

    // "WhatsApp", "Viber", "SMS" in both languages.
    static QString channelName(MessageChannelType type);

    const MessageChannel &channel() const { return _channel; }
    void setChannel(const MessageChannel &channel);
    toolkit::ToggleSwitch *toggle() const { return _toggle; }
    QLabel *stateLabel() const { return _state; }

Q_SIGNALS:
    // The user flipped the switch of this row's channel.
    void toggleRequested(MessageChannelType type);

protected:
    void changeEvent(QEvent *event) override;

private:
    void _refresh();

    MessageChannel _channel;
    QLabel *_icon;
    QLabel *_name;
    QLabel *_state;
    toolkit::ToggleSwitch *_toggle;
    QLabel *_handle;
};
