/*
 * Turns an IconKind into a tinted picture: the kind names an SVG in the Qt resources, renderer()
 * parses each SVG once, and Icon::pixmap rasterises it at device pixels, recolours its shape and
 * keeps the result in QPixmapCache. Icon::paint draws such a pixmap centred in a rectangle, and
 * the QIcon factories wrap a TintedIconEngine that calls back into pixmap and paint whenever Qt
 * asks, choosing the colour at that moment from Theme or a fixed colour.
 */
#include "toolkit/icon.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <memory>

namespace toolkit {

namespace {

// Maps each kind to the base name of its SVG file; resourcePath adds the folder and extension.
const char *fileName(IconKind kind)
{
    switch (kind) {
    case IconKind::Information: return "info_20_regular";
    case IconKind::Warning: return "warning_20_regular";
    case IconKind::Error: return "error_circle_20_regular";
    case IconKind::Success: return "checkmark_circle_20_regular";
    case IconKind::InformationFilled: return "info_20_filled";
    case IconKind::WarningFilled: return "warning_20_filled";
    case IconKind::ErrorFilled: return "error_circle_20_filled";
    case IconKind::SuccessFilled: return "checkmark_circle_20_filled";
    case IconKind::Close: return "dismiss_20_regular";
    case IconKind::Search: return "search_20_regular";
    case IconKind::Add: return "add_20_regular";
    case IconKind::Edit: return "edit_20_regular";
    case IconKind::Delete: return "delete_20_regular";
    case IconKind::Back: return "arrow_left_20_regular";
    case IconKind::ChevronDown: return "chevron_down_20_regular";
    case IconKind::ChevronUp: return "chevron_up_20_regular";
    case IconKind::ChevronLeft: return "chevron_left_20_regular";
    case IconKind::ChevronRight: return "chevron_right_20_regular";
    case IconKind::Calendar: return "calendar_ltr_20_regular";
    case IconKind::Refresh: return "arrow_clockwise_20_regular";
    case IconKind::Menu: return "navigation_20_regular";
    case IconKind::Person: return "person_20_regular";
    case IconKind::People: return "people_20_regular";
    case IconKind::PersonAdd: return "person_add_20_regular";
    case IconKind::Location: return "location_20_regular";
    case IconKind::Reader: return "scan_20_regular";
    case IconKind::Send: return "send_20_regular";
    case IconKind::DragHandle: return "re_order_dots_vertical_20_regular";
    case IconKind::Minimize: return "subtract_20_regular";
    case IconKind::Maximize: return "maximize_20_regular";
    case IconKind::Restore: return "square_multiple_20_regular";
    case IconKind::Settings: return "settings_20_regular";
    case IconKind::Mail: return "mail_20_regular";
    case IconKind::Phone: return "phone_20_regular";
    case IconKind::Copy: return "copy_20_regular";
    case IconKind::OpenExternal: return "open_20_regular";
    case IconKind::Freeze: return "weather_snow_20_regular";
    case IconKind::Checkmark: return "checkmark_20_regular";
    case IconKind::Money: return "money_20_regular";
    case IconKind::History: return "history_20_regular";
    case IconKind::Document: return "document_20_regular";
    case IconKind::Megaphone: return "megaphone_20_regular";
    case IconKind::SignOut: return "sign_out_20_regular";
    case IconKind::Filter: return "filter_20_regular";
    case IconKind::View: return "eye_20_regular";
    case IconKind::Chart: return "data_line_20_regular";
    case IconKind::Tag: return "tag_20_regular";
    case IconKind::Link: return "link_20_regular";
    case IconKind::Building: return "building_20_regular";
    case IconKind::Clock: return "clock_20_regular";
    case IconKind::Wallet: return "wallet_20_regular";
    case IconKind::Image: return "image_20_regular";
    case IconKind::Key: return "key_20_regular";
    case IconKind::More: return "more_horizontal_20_regular";
    case IconKind::Play: return "play_20_regular";
    case IconKind::Pause: return "pause_20_regular";
    case IconKind::Receipt: return "receipt_20_regular";
    case IconKind::ContactCard: return "contact_card_20_regular";
    case IconKind::QrCode: return "qr_code_20_regular";
    case IconKind::Sync: return "arrow_sync_20_regular";
    case IconKind::PaymentCard: return "wallet_credit_card_20_regular";
    case IconKind::Thaw: return "weather_sunny_20_regular";
    case IconKind::Prohibited: return "prohibited_20_regular";
    }
    // Reached only for a value outside the listed cases, which then gets the regular information
    // icon.
    return "info_20_regular";
}

QSvgRenderer *renderer(IconKind kind)
{
    // UI thread only; renderers are parsed once and kept for the run.
    static QHash<int, std::shared_ptr<QSvgRenderer>> cache;
    // operator[] inserts an empty pointer on first use, which the check below fills.
    auto &slot = cache[static_cast<int>(kind)];
    if (!slot) {
        slot = std::make_shared<QSvgRenderer>(Icon::resourcePath(kind));
    }
    // The renderer stays owned by the static hash, which is never cleared, so the raw pointer
    // stays valid.
    return slot.get();
}

// Paints on demand rather than holding pixmaps, so a role colour is looked up from Theme at each
// request and follows theme switches.
class TintedIconEngine : public QIconEngine
{
public:
    TintedIconEngine(IconKind kind, std::optional<ColorRole> role, QColor fixed)
        : _kind(kind)
        , _role(role)
        , _fixed(fixed)
    {
    }

    QColor colorFor(QIcon::Mode mode) const
    {
        const Theme &theme = Theme::instance();
        // Disabled mode uses the theme's disabled text colour for both themed and fixed-colour
        // icons.
        if (mode == QIcon::Disabled) {
            return theme.color(ColorRole::DisabledText);
        }
        // With no role, the fixed colour; themed() passes an invalid QColor here, which is never
        // read because a role is set.
        return _role ? theme.color(*_role) : _fixed;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        Icon::paint(painter, rect, _kind, colorFor(mode));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        return Icon::pixmap(_kind, qMin(size.width(), size.height()), colorFor(mode));
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // size is taken as device pixels and divided back to logical size: a 40×40 request at
        // scale 2 asks for a 20 px icon at ratio 2, a 40-pixel image.
        QPixmap pm = Icon::pixmap(_kind, qRound(qMin(size.width(), size.height()) / scale),
                                  colorFor(mode), scale);
        return pm;
    }

    QIconEngine *clone() const override { return new TintedIconEngine(_kind, _role, _fixed); }
    QString key() const override { return QStringLiteral("toolkit-tinted"); }

private:
    IconKind _kind;
    std::optional<ColorRole> _role;
    QColor _fixed;
};

} // namespace

QIcon Icon::themed(IconKind kind, ColorRole role)
{
    return QIcon(new TintedIconEngine(kind, role, QColor()));
}

QIcon Icon::colored(IconKind kind, const QColor &color)
{
    return QIcon(new TintedIconEngine(kind, std::nullopt, color));
}

QPixmap Icon::pixmap(IconKind kind, int size, const QColor &color, qreal devicePixelRatio)
{
    // Device pixel side, at least 1: size 20 at ratio 1.5 gives 30; size 0 gives 1.
    const int px = qMax(1, qRound(size * devicePixelRatio));
    // The key holds the kind, the device pixel side and the colour as eight hex digits of ARGB, so
    // each size and colour is cached apart.
    const QString key = QStringLiteral("tk-icon-%1-%2-%3")
                            .arg(static_cast<int>(kind))
                            .arg(px)
                            .arg(color.rgba(), 8, 16);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    // Transparent start so the SourceIn fill below colours only the SVG's drawn pixels.
    image.fill(Qt::transparent);
    {
        // The painter lives only in this block, so it has finished with the image before fromImage
        // reads it.
        QPainter p(&image);
        renderer(kind)->render(&p, QRectF(0, 0, px, px));
        // SourceIn keeps the shape's alpha and replaces its colour with color, so the SVG's own
        // colours do not matter.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap pm = QPixmap::fromImage(image);
    // Marks the pixmap so it draws at size logical pixels rather than px device pixels.
    pm.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pm);
    return pm;
}

void Icon::paint(QPainter *painter, const QRectF &rect, IconKind kind, const QColor &color)
{
    const qreal side = qMin(rect.width(), rect.height());
    // Ratio of the target device, or 1 when the painter has none.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(kind, qRound(side), color, dpr);
    // Centres a square of the smaller side: a 40×20 rect at the origin gives side 20 and target
    // (10, 0, 20, 20).
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The whole pixmap, in device pixels, is mapped onto the logical target rectangle.
    painter->drawPixmap(target, pm, QRectF(pm.rect()));
}

QString Icon::resourcePath(IconKind kind)
{
    // Resource path of the form :/toolkit/icons/<name>.svg.
    return QStringLiteral(":/toolkit/icons/%1.svg").arg(QLatin1String(fileName(kind)));
}

} // namespace toolkit
