/*
 * Shows the user's message channels as a draggable list inside a card and saves their order and
 * enabled flags. The constructor builds a stack of a loading page and the content, then starts
 * _loadMessageChannels(). Once that finishes, _channels is filled, _showChannels() hands the list
 * one entry per channel, and the list asks the row factory for each row widget. Drags rewrite
 * _channels from the list's order, switch clicks go through toggleChannel(), and Save runs
 * _saveMessageChannels(). _updateState() maps _isLoading and _isSaving onto the visible page, the
 * Save button and the progress ring.
 */
#include "screens/message_preferences/message_preferences_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "screens/message_preferences/message_channel_row.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/coro.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/page_header.h"
#include "toolkit/progress_ring.h"
#include "toolkit/reorderable_list.h"
#include "toolkit/router.h"
#include "widgets/load_error_page.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

MessagePreferencesScreen::MessagePreferencesScreen(QWidget *parent)
    : QWidget(parent)
    , _header(new toolkit::PageHeader(QString(), this))
    , _save(new toolkit::Button(toolkit::ButtonStyle::Accent, QString(), this))
    , _savingRing(new toolkit::ProgressRing(20, this))
    , _stack(new QStackedWidget(this))
    , _loadingPage(LoadErrorPage::ringPage(_stack))
    , _content(new QWidget(_stack))
    , _intro(new QLabel(_content))
    , _cardTitle(new QLabel)
    , _list(new toolkit::ReorderableList)
{
    setObjectName(QStringLiteral("MessagePreferencesScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    _header->setBackButtonVisible(true);
    _save->setObjectName(QStringLiteral("saveButton"));
    _savingRing->setObjectName(QStringLiteral("savingRing"));
    _header->addAction(_save);
    _header->addAction(_savingRing);
    column->addWidget(_header);
    column->addWidget(_stack, 1);

    _stack->addWidget(_loadingPage);

    auto *content = new QVBoxLayout(_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(16);
    _intro->setWordWrap(true);
    content->addWidget(_intro);
    auto *card = new toolkit::Card(_content);
    QFont bold = _cardTitle->font();
    bold.setBold(true);
    _cardTitle->setFont(bold);
    card->contentLayout()->addWidget(_cardTitle);
    _list->setObjectName(QStringLiteral("channelList"));
    _list->setFrameShape(QFrame::NoFrame);
    // Room for three rows of 64 pixels, one per channel.
    _list->setMinimumHeight(3 * 64);
    // Each entry's value is the channel type as an int. The factory finds the held channel of that
    // type and builds its row, or gives nullptr when no such channel is held.
    _list->setRowFactory([this](const QVariant &value) -> QWidget * {
        for (const MessageChannel &channel : std::as_const(_channels)) {
            if (static_cast<int>(channel.type()) != value.toInt())
                continue;
            auto *row = new MessageChannelRow(channel);
            connect(row, &MessageChannelRow::toggleRequested, this,
                    [this](MessageChannelType type) {
                        // Looks the type up by position at click time, since drags change where
                        // the channel sits in _channels.
                        for (int i = 0; i < _channels.size(); ++i) {
                            if (_channels[i].type() == type)
                                toggleChannel(i);
                        }
                    });
            return row;
        }
        return nullptr;
    });
    card->contentLayout()->addWidget(_list);
    content->addWidget(card);
    content->addStretch(1);
    _stack->addWidget(_content);

    connect(_header, &toolkit::PageHeader::backClicked, this, [this] {
        if (toolkit::Router *router = toolkit::Router::of(this))
            router->go(QStringLiteral("/settings"));
    });
    // The coroutine returns at once while loading or already saving, so repeated clicks start no
    // second save.
    connect(_save, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _saveMessageChannels()); });
    // A drag in the list: the channels follow the order it shows.
    connect(_list, &toolkit::ReorderableList::orderChanged, this, [this] {
        // Rebuilds _channels in the list's order, and a value with no matching channel is dropped.
        // The rows are not rebuilt, because the list already shows this order.
        QList<MessageChannel> reordered;
        for (const QVariant &value : _list->values()) {
            for (const MessageChannel &channel : std::as_const(_channels)) {
                if (static_cast<int>(channel.type()) == value.toInt())
                    reordered.append(channel);
            }
        }
        _channels = reordered;
    });
    _retranslate();
    _updateState();
    // The start hook.
    toolkit::launch(this, _loadMessageChannels());
}

QList<MessageChannel> MessagePreferencesScreen::_reorderChannels(QList<MessageChannel> channels,
                                                                 int oldIndex, int newIndex)
{
    // newIndex may equal the size, which is the gap after the last row.
    if (oldIndex < 0 || oldIndex >= channels.size() || newIndex < 0 || newIndex > channels.size())
        return channels;
    // Taking the channel out first shifts the later rows up by one. With A, B, C, moving 0 to the
    // gap before 2 makes newIndex 1; taking A out leaves B, C, and inserting A at 1 gives B, A, C.
    if (oldIndex < newIndex)
        --newIndex;
    const MessageChannel moved = channels.takeAt(oldIndex);
    channels.insert(newIndex, moved);
    return channels;
}

QList<MessageChannel> MessagePreferencesScreen::_toggleChannel(QList<MessageChannel> channels,
                                                               int index)
{
    if (index < 0 || index >= channels.size())
        return channels;
    // copyWith keeps the type and position and sets only the enabled flag to its inverse.
    channels[index] = channels[index].copyWith(!channels[index].enabled());
    return channels;
}

MessageChannelRow *MessagePreferencesScreen::row(MessageChannelType type) const
{
    // Searches the list's row widgets rather than _channels, so it finds only rows the list has
    // built, and gives nullptr otherwise.
    for (int i = 0; i < _list->count(); ++i) {
        auto *found = qobject_cast<MessageChannelRow *>(_list->rowWidget(i));
        if (found && found->channel().type() == type)
            return found;
    }
    return nullptr;
}

void MessagePreferencesScreen::moveChannel(int oldIndex, int newIndex)
{
    _channels = _reorderChannels(_channels, oldIndex, newIndex);
    // The list is rebuilt from the new order, unlike a drag, where the list already shows it.
    _showChannels();
}

void MessagePreferencesScreen::toggleChannel(int index)
{
    _channels = _toggleChannel(_channels, index);
    // Only the affected row is refreshed; the list and its other rows stay as they are.
    if (index >= 0 && index < _channels.size()) {
        if (MessageChannelRow *shown = row(_channels[index].type()))
            shown->setChannel(_channels[index]);
    }
}

void MessagePreferencesScreen::_showChannels()
{
    QList<toolkit::ReorderableItem> items;
    for (const MessageChannel &channel : std::as_const(_channels))
        items.append(
            {static_cast<int>(channel.type()), MessageChannelRow::channelName(channel.type())});
    _list->setEntries(items);
}

QCoro::Task<> MessagePreferencesScreen::_loadMessageChannels()
{
    // The page may be closed while the provider answers; the guard stops the coroutine from
    // touching a deleted widget.
    QPointer<MessagePreferencesScreen> self(this);
    auto loading = AppProviders::instance()->userData()->getMessageChannels();
    QList<MessageChannel> channels = co_await std::move(loading);
    if (!self)
        co_return;
    _channels = std::move(channels);
    // Leaving the loading state here is what first enables Save.
    _isLoading = false;
    _showChannels();
    _updateState();
}

QCoro::Task<> MessagePreferencesScreen::_saveMessageChannels()
{
    if (_isLoading || _isSaving)
        co_return;
    QPointer<MessagePreferencesScreen> self(this);
    // Set before the await, so a second click during the save returns at the check above.
    _isSaving = true;
    _updateState();
    bool saved = true;
    try {
        auto saving = AppProviders::instance()->userData()->saveMessageChannels(_channels);
        co_await std::move(saving);
    } catch (const std::exception &) {
        saved = false;
    }
    if (!self)
        co_return;
    if (saved)
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Success, Tr::tr("Success"),
                                      Tr::tr("Settings saved successfully"));
    else
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                      Tr::tr("An error occurred while saving settings"));
    _isSaving = false;
    _updateState();
}

void MessagePreferencesScreen::_updateState()
{
    // Saving keeps the content shown; only the Save button swaps places with the ring.
    _stack->setCurrentWidget(_isLoading ? _loadingPage : _content);
    _save->setVisible(!_isSaving);
    _save->setEnabled(!_isLoading);
    _savingRing->setVisible(_isSaving);
}

void MessagePreferencesScreen::_retranslate()
{
    _header->setTitle(Tr::tr("Message Preferences"));
    _save->setText(Tr::tr("Save"));
    _intro->setText(
        Tr::tr("Configure the order and availability of messaging channels for sending passes."));
    _cardTitle->setText(Tr::tr("Messaging Channels"));
}

void MessagePreferencesScreen::changeEvent(QEvent *event)
{
    // The channel rows translate their own state text in their own changeEvent.
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}
