#pragma once

#include "models/location.h"
#include "widgets/list_item_card.h"

#include <QCoro/QCoroTask>

#include <functional>

class LocationsProvider;

namespace toolkit {
class Badge;
class Button;
class ProgressRing;
} // namespace toolkit

// One location's card: the accent look and the "Current" badge when it is this desk's current
// location, otherwise a button that makes it current (a progress ring while that runs; a second
// press meanwhile does nothing); edit and delete buttons. The card follows the provider's
// notifications through refresh(), called by the list, so it keeps its state across them.
class LocationListItem : public ListItemCard
{
    Q_OBJECT
public:
    using Callback = std::function<void(const Location &)>;

    // provider: not owned, must outlive the card.
    LocationListItem(Location location, Callback onEdit, Callback onDelete,
                     LocationsProvider *provider, QWidget *parent = nullptr);

    const Location &location() const { return _location; }
    // A new value of the same location (same id), and the look of the provider's state now.
    void setLocation(Location location);
    void refresh();

    bool isSettingCurrent() const { return _isSettingCurrent; }
    toolkit::Button *setCurrentButton() const { return _setCurrent; }
    toolkit::Button *editButton() const { return _edit; }
    toolkit::Button *deleteButton() const { return _delete; }
    toolkit::Badge *currentBadge() const { return _badge; }
    toolkit::ProgressRing *settingRing() const { return _ring; }

    QCoro::Task<> _setAsCurrentLocation();

protected:
    void changeEvent(QEvent *event) override;

private:
    void _retranslate();

    Location _location;
    Callback _onEdit;
    Callback _onDelete;
    LocationsProvider *_provider;
    bool _isSettingCurrent = false;
    QLabel *_address = nullptr;
    toolkit::Badge *_badge;
    toolkit::Button *_setCurrent;
    toolkit::ProgressRing *_ring;
    toolkit::Button *_edit;
    toolkit::Button *_delete;
};
