#pragma once

#include "screens/locations/location_list_item.h"

#include <QList>
#include <QScrollArea>

class QVBoxLayout;

// The locations as cards in a scrolling list, in the order given. setLocations() keeps the card
// of every location that stays (matched by id), so that a card's running set-current survives
// the provider's notifications.
class LocationsList : public QScrollArea
{
    Q_OBJECT
public:
    // provider: not owned, must outlive the list.
    LocationsList(LocationListItem::Callback onEdit, LocationListItem::Callback onDelete,
                  LocationsProvider *provider, QWidget *parent = nullptr);

    void setLocations(const QList<Location> &locations);
    // The cards in list order.
    const QList<LocationListItem *> &items() const { return _items; }
    LocationListItem *item(const QString &locationId) const;

private:
    LocationListItem::Callback _onEdit;
    LocationListItem::Callback _onDelete;
    LocationsProvider *_provider;
    QWidget *_column;
    QVBoxLayout *_layout;
    QList<LocationListItem *> _items;
};
