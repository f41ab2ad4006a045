/*
 * Shows pages in a stacked layout, one at a time. A page is added to the stack on its first
 * showing and only made current after that; null is ignored.
 */
#include "toolkit/route_outlet.h"

#include <QStackedLayout>

namespace toolkit {

RouteOutlet::RouteOutlet(Router *router, QWidget *parent)
    : QWidget(parent)
    , _router(router)
    , _stack(new QStackedLayout(this))
{
    _stack->setContentsMargins(0, 0, 0, 0);
}

QWidget *RouteOutlet::currentPage() const
{
    return _stack->currentWidget();
}

void RouteOutlet::showPage(QWidget *page)
{
    if (!page) {
        return;
    }
    if (_stack->indexOf(page) < 0) {
        _stack->addWidget(page);
    }
    _stack->setCurrentWidget(page);
}

} // namespace toolkit
