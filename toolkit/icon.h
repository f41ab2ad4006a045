#pragma once

#include "toolkit/theme.h"

#include <QIcon>
#include <QPixmap>

class QPainter;

namespace toolkit {

// Icons by meaning. Each maps to one Fluent System Icon embedded in the library.
enum class IconKind {
    Information,
    Warning,
    Error,
    Success,
    InformationFilled,
    WarningFilled,
    ErrorFilled,
    SuccessFilled,
    Close,
    Search,
    Add,
    Edit,
    Delete,
    Back,
    ChevronDown,
    ChevronUp,
    ChevronLeft,
    ChevronRight,
    Calendar,
    Refresh,
    Menu,
    Person,
    People,
    PersonAdd,
    Location,
    Reader,
    Send,
    DragHandle,
    Minimize,
    Maximize,
    Restore,
    Settings,
    Mail,
    Phone,
    Copy,
    OpenExternal,
    Freeze,
    Checkmark,
    Money,
    History,
    Document,
    Megaphone,
    SignOut,
    Filter,
    View,
    Chart,
    Tag,
    Link,
    Building,
    Clock,
    Wallet,
    Image,
    Key,
    More,
    Play,
    Pause,
    Receipt,
    ContactCard,
    QrCode,
    Sync,
    PaymentCard,
    Thaw,
    Prohibited,
};

// Renders icons tinted with a theme colour. Icons made with a ColorRole follow the theme live:
// they are re-tinted at every paint, so a mode change needs no rebuilding of the widgets.
class Icon
{
public:
    // Disabled state is drawn in the theme's disabled text colour.
    static QIcon themed(IconKind kind, ColorRole role = ColorRole::Text);
    // A fixed colour, the same in both themes.
    static QIcon colored(IconKind kind, const QColor &color);

    // size is in device-independent pixels; the pixmap carries devicePixelRatio.
    static QPixmap pixmap(IconKind kind, int size, const QColor &color, qreal devicePixelRatio = 1.0);
    static void paint(QPainter *painter, const QRectF &rect, IconKind kind, const QColor &color);

    // ":/toolkit/icons/<name>.svg"; exists for every kind.
    static QString resourcePath(IconKind kind);
};

} // namespace toolkit
