#pragma once

#include "models/message_channel.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

class MessageChannelRow;
class QLabel;
class QStackedWidget;

namespace toolkit {
class Button;
class PageHeader;
class ProgressRing;
class ReorderableList;
} // namespace toolkit

// The page of "/settings/message-preferences": the order of the three channels new passes are
// sent through, and whether each is used. Reorders and switches change only the list shown;
// Save stores it in the account's user document through the user data provider. Save is
// offered only once the channels have loaded, so the empty list held before cannot be stored.
class MessagePreferencesScreen : public QWidget
{
    Q_OBJECT
public:
    explicit MessagePreferencesScreen(QWidget *parent = nullptr);

    // A drag that ends at the gap before the row at newIndex: the channel at oldIndex moves
    // there (newIndex is one less when it lies after oldIndex). Out of range leaves the list.
    static QList<MessageChannel> _reorderChannels(QList<MessageChannel> channels, int oldIndex,
                                                  int newIndex);
    // The channel at index with "enabled" inverted, type and order kept.
    static QList<MessageChannel> _toggleChannel(QList<MessageChannel> channels, int index);

    const QList<MessageChannel> &channels() const { return _channels; }
    bool isLoading() const { return _isLoading; }
    bool isSaving() const { return _isSaving; }
    toolkit::Button *saveButton() const { return _save; }
    toolkit::PageHeader *header() const { return _header; }
    toolkit::ReorderableList *list() const { return _list; }
    MessageChannelRow *row(MessageChannelType type) const;

    // What a drag to the gap before newIndex does.
    void moveChannel(int oldIndex, int newIndex);
    void toggleChannel(int index);

    QCoro::Task<> _loadMessageChannels();
    QCoro::Task<> _saveMessageChannels();

protected:
    void changeEvent(QEvent *event) override;

private:
    void _showChannels();
    void _updateState();
    void _retranslate();

    QList<MessageChannel> _channels;
    bool _isLoading = true;
    bool _isSaving = false;

    toolkit::PageHeader *_header;
    toolkit::Button *_save;
    toolkit::ProgressRing *_savingRing;
    QStackedWidget *_stack;
    QWidget *_loadingPage;
    QWidget *_content;
    QLabel *_intro;
    QLabel *_cardTitle;
    toolkit::ReorderableList *_list;
};
