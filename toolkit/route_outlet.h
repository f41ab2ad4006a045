#pragma once

#include "toolkit/router.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace toolkit {

// Where a router shows pages: the router's own view, or the slot inside a shell. Shows one page
// at a time; pages below it in the history stay alive, hidden. The router owns the pages it puts
// here (they are children of the outlet).
class RouteOutlet : public QWidget
{
    Q_OBJECT
public:
    explicit RouteOutlet(Router *router, QWidget *parent = nullptr);

    Router *router() const { return _router; }
    QWidget *currentPage() const;
    void showPage(QWidget *page);

private:
    QPointer<Router> _router;
    QStackedLayout *_stack;
};

} // namespace toolkit
