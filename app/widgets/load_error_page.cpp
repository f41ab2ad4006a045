/*
 * A centred error page: an info bar of fixed width with a retry button below, kept vertically
 * centred by stretches above and below. ringPage separately builds a loading page with a 32-pixel
 * progress ring.
 */
#include "widgets/load_error_page.h"

#include "toolkit/button.h"
#include "toolkit/info_bar.h"
#include "toolkit/progress_ring.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int kBarWidth = 560;

} // namespace

LoadErrorPage::LoadErrorPage(QWidget *parent)
    : QWidget(parent)
    , _bar(new toolkit::InfoBar(toolkit::InfoSeverity::Error, QString(), QString(), this))
    , _retry(new toolkit::Button(toolkit::ButtonStyle::Accent, QString(), this))
{
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    _bar->setObjectName(QStringLiteral("loadErrorBar"));
    _bar->setFixedWidth(kBarWidth);
    // Not closable, so the error message stays until the page itself is replaced.
    _bar->setClosable(false);
    // Centred by stretches, not by an alignment, so that the bar grows with its wrapped text.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(_bar);
    row->addStretch(1);
    column->addLayout(row);
    _retry->setObjectName(QStringLiteral("retryButton"));
    column->addWidget(_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

QWidget *LoadErrorPage::ringPage(QWidget *parent)
{
    // The returned page is owned by parent, or by the caller when parent is null.
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new toolkit::ProgressRing(32, page), 0, Qt::AlignCenter);
    return page;
}
