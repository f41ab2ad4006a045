/*
 * Keeps one card per location in a scroll area and reuses cards by id across updates. setLocations
 * moves each matched card out of _items into the new order and makes cards for new ids. It then
 * deletes what is left over and reinserts every card, in order, ahead of the trailing stretch.
 */
#include "screens/locations/locations_list.h"

#include <QVBoxLayout>

LocationsList::LocationsList(LocationListItem::Callback onEdit, LocationListItem::Callback onDelete,
                             LocationsProvider *provider, QWidget *parent)
    : QScrollArea(parent)
    , _onEdit(std::move(onEdit))
    , _onDelete(std::move(onDelete))
    , _provider(provider)
    , _column(new QWidget)
    , _layout(new QVBoxLayout(_column))
{
    setObjectName(QStringLiteral("locationsList"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    _column->setAutoFillBackground(false);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(8);
    // The stretch stays last and keeps the cards packed at the top.
    _layout->addStretch(1);
    setWidget(_column);
}

LocationListItem *LocationsList::item(const QString &locationId) const
{
    for (LocationListItem *card : _items) {
        if (card->location().id() == locationId)
            return card;
    }
    return nullptr;
}

void LocationsList::setLocations(const QList<Location> &locations)
{
    QList<LocationListItem *> kept;
    for (const Location &location : locations) {
        LocationListItem *card = item(location.id());
        if (card) {
            // Removing each matched card leaves in _items exactly the cards no longer listed. A
            // repeated id gets a fresh card the second time, because its first match is already
            // removed.
            _items.removeOne(card);
            card->setLocation(location);
        } else {
            card = new LocationListItem(location, _onEdit, _onDelete, _provider, _column);
            // A new card starts with the provider's current state.
            card->refresh();
        }
        kept.append(card);
    }
    for (LocationListItem *gone : std::as_const(_items))
        delete gone;
    _items = kept;
    // Lay the cards out in list order, the stretch last.
    for (int i = 0; i < _items.size(); ++i) {
        _layout->removeWidget(_items[i]);
        _layout->insertWidget(i, _items[i]);
        _items[i]->show();
    }
}
