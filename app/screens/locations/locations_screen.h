#pragma once

#include "models/location.h"

#include <QWidget>

#include <QCoro/QCoroTask>

class LocationsList;
class LocationsProvider;
class LoadErrorPage;
class QStackedWidget;

namespace toolkit {
class Button;
class EmptyState;
class InfoBar;
class PageHeader;
} // namespace toolkit

// The page of "/locations": the account's locations (newest first) with this desk's current one
// marked; a location is made current, added, edited and deleted here. Shows the locations
// provider (AppProviders::instance()->locations()) and follows its every notification: a ring
// while it loads or writes, the list, a failed fetch with Retry, or the empty state.
class LocationsScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Content { Loading, Error, List, Empty };

    explicit LocationsScreen(QWidget *parent = nullptr);

    Content content() const;
    LocationsList *list() const { return _list; }
    toolkit::Button *addButton() const { return _addButton; }
    toolkit::EmptyState *emptyState() const { return _emptyState; }
    toolkit::InfoBar *errorBar() const { return _errorBar; }
    toolkit::Button *retryButton() const { return _retryButton; }

    QCoro::Task<> _showAddLocationDialog();
    QCoro::Task<> _showEditLocationDialog(Location location);
    QCoro::Task<> _deleteLocation(Location location);

protected:
    void changeEvent(QEvent *event) override;

private:
    void _rebuild();
    void _retranslate();

    LocationsProvider *_provider;
    toolkit::PageHeader *_header;
    toolkit::Button *_addButton;
    QStackedWidget *_stack;
    QWidget *_loadingPage;
    LoadErrorPage *_errorPage;
    toolkit::InfoBar *_errorBar;
    toolkit::Button *_retryButton;
    LocationsList *_list;
    toolkit::EmptyState *_emptyState;
    toolkit::Button *_emptyAddButton;
};
