/*
 * Lays out a centred column with the screen's name in bold 20 px type and, when details are given,
 * a second line below it. Stretches above and below keep the text centred vertically.
 */
#include "router/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString &screenName, const QString &details, QWidget *parent)
    : QWidget(parent)
    , _screenName(screenName)
{
    // Named after the screen, so a search by object name with that text finds the page.
    setObjectName(screenName);
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *title = new QLabel(screenName, this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPixelSize(20);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    if (!details.isEmpty()) {
        auto *detail = new QLabel(details, this);
        detail->setAlignment(Qt::AlignCenter);
        column->addWidget(detail);
    }
    column->addStretch(1);
}
