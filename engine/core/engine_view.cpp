/*
 * A widget that reports each paint through framePainted and can paint its whole tree even while
 * hidden by rendering into a throwaway image.
 */
#include "engine/core/engine_view.h"

#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace engine {

EngineView::EngineView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAutoFillBackground(false);
}

void EngineView::renderFrame()
{
    if (isVisible()) {
        repaint();
        return;
    }
    // A hidden widget may not be polished or laid out yet, so both happen first to give the
    // children their geometry.
    ensurePolished();
    if (layout())
        layout()->activate();
    // The size is at least 1 by 1, so the image is never null.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    render(&image);
}

void EngineView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // Emitted on every paint, on screen or through render().
    Q_EMIT framePainted();
}

} // namespace engine
