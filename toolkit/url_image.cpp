/*
 * Shows an image fetched over the network, moving through the Empty, Loading, Loaded and Failed
 * states and reporting each change once. setUrl() aborts any earlier request; the new reply's
 * progress then drives the centred ring, and its completion decodes the bytes. Only the reply held
 * in _reply may change the state, so late answers to replaced requests are dropped. Painting clips
 * to a rounded rectangle and draws the image in cover or contain fit, or else a tinted fill with a
 * placeholder icon.
 */
#include "toolkit/url_image.h"

#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace toolkit {

UrlImage::UrlImage(QWidget *parent)
    : QWidget(parent)
    , _ring(new ProgressRing(24, this))
{
    _ring->hide();
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

UrlImage::~UrlImage()
{
    // Aborts a running request so no reply calls back into a destroyed widget.
    cancel();
}

void UrlImage::setNetworkAccessManager(QNetworkAccessManager *manager)
{
    _manager = manager;
}

void UrlImage::setUrl(const QUrl &url)
{
    cancel();
    _url = url;
    _image = QImage();
    if (!url.isValid() || url.isEmpty()) {
        setState(State::Empty);
        return;
    }
    if (!_manager) {
        // Created lazily and owned by this widget when the caller supplied none.
        _manager = new QNetworkAccessManager(this);
    }
    QNetworkRequest request(url);
    // Redirects are followed except those that would go from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = _manager->get(request);
    _reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // A total of 0 or less makes the ring indeterminate; otherwise, for example, 512 of 2048
        // bytes shows 0.25.
        _ring->setValue(total > 0 ? std::optional<double>(double(received) / double(total))
                                  : std::nullopt);
    });
    _ring->setValue(std::nullopt);
    setState(State::Loading);
}

void UrlImage::cancel()
{
    if (QNetworkReply *reply = _reply) {
        _reply = nullptr;
        // Disconnected first: an aborted reply finishes synchronously and must not report.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void UrlImage::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    // A reply replaced by a later setUrl() is only deleted.
    if (reply != _reply) {
        return;
    }
    _reply = nullptr;
    QImage image;
    if (reply->error() == QNetworkReply::NoError) {
        image = QImage::fromData(reply->readAll());
    }
    _image = image;
    // A network error and data that does not decode as an image both end in Failed.
    setState(image.isNull() ? State::Failed : State::Loaded);
}

void UrlImage::setState(State state)
{
    _ring->setVisible(state == State::Loading);
    update();
    // The repaint runs on every call, while stateChanged fires only when the state really differs.
    if (state != _state) {
        _state = state;
        Q_EMIT stateChanged(state);
    }
}

void UrlImage::setPlaceholderIcon(IconKind icon)
{
    _placeholder = icon;
    update();
}

void UrlImage::setCornerRadius(int radius)
{
    _radius = std::max(0, radius);
    update();
}

void UrlImage::setFit(Fit fit)
{
    _fit = fit;
    update();
}

void UrlImage::setRingDiameter(int diameter)
{
    _ringDiameter = std::max(0, diameter);
    // Called directly to resize and recentre the ring; resizeEvent() does not read its event.
    resizeEvent(nullptr);
}

std::optional<double> UrlImage::progress() const
{
    return _state == State::Loading ? _ring->value() : std::nullopt;
}

void UrlImage::resizeEvent(QResizeEvent *)
{
    // Example: with no fixed diameter, a 90×60 widget gives 60/3 = 20; on 300×300 the 100 is
    // clamped to 40.
    const int d = _ringDiameter > 0 ? std::clamp(_ringDiameter, 16, 40)
                                    : std::clamp(std::min(width(), height()) / 3, 16, 40);
    _ring->setDiameter(d);
    _ring->setGeometry((width() - d) / 2, (height() - d) / 2, d, d);
}

void UrlImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const Theme &theme = Theme::instance();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), _radius, _radius);
    p.setClipPath(clip);
    if (_state == State::Loaded && !_image.isNull()) {
        // Cover: scale to fill both sides, crop the overflow around the centre. Contain: the
        // whole image, centred.
        const QSizeF scaled = QSizeF(_image.size())
                                  .scaled(size(), _fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding
                                                                     : Qt::KeepAspectRatio);
        // Example: a 200×100 image in a 100×100 widget covers as 200×100 at x −50, with its sides
        // cut by the clip; contained, it is 100×50 at y 25.
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2,
                            scaled.width(), scaled.height());
        p.drawImage(target, _image);
        return;
    }
    p.fillPath(clip, theme.color(ColorRole::SubtleHover));
    // While loading, the ring sits over the plain fill in place of the icon.
    if (_state != State::Loading) {
        const qreal side = std::clamp(std::min(width(), height()) / 3.0, 12.0, 48.0);
        const QRectF icon((width() - side) / 2, (height() - side) / 2, side, side);
        Icon::paint(&p, icon, _placeholder, theme.color(ColorRole::TertiaryText));
    }
}

} // namespace toolkit
