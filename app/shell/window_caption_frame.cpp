/*
 * Builds a margin-free, gap-free column: a title-only MainShellTitleBar on top, then the given
 * outlet, whose stretch factor 1 gives it all the height the bar leaves.
 */
#include "shell/window_caption_frame.h"

#include "shell/main_shell_title_bar.h"
#include "toolkit/route_outlet.h"

#include <QVBoxLayout>

WindowCaptionFrame::WindowCaptionFrame(toolkit::RouteOutlet *outlet, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WindowCaptionFrame"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new MainShellTitleBar(MainShellTitleBar::Controls::TitleOnly, this));
    column->addWidget(outlet, 1);
}
