#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

// What the template screens show of a template map and how they lay out their grids: the preview
// address, the display name, the id, the card grid by window width, and opening the pass
// service's template pages in the browser. Pure but for text() and openWebPage(); UI thread.
class TemplateDisplay
{
public:
    TemplateDisplay() = delete;

    // The grid of the template screens by the width of the whole window (not the content area).
    static int columnsFor(int windowWidth);
    // Width : height of a template card (templates screen and picker).
    static double cardAspectRatio(int windowWidth);
    // Width : height of a section card of the template dashboard.
    static double dashboardAspectRatio(int windowWidth);
    // The gap between cards of the templates screen and the dashboard; the picker uses 24.
    static int spacingFor(int windowWidth);
    // Below this width of the grid itself the templates screen and the dashboard use one column.
    static constexpr int kOneColumnGridWidth = 500;
    // Below this window width cards are compact and the spacing is 16.
    static constexpr int kCompactWindowWidth = 600;

    // The pass layout in a template's "pass" (JSON text, "{}" when absent); an empty map when
    // it is not text, does not decode or is not an object.
    static QVariantMap passLayout(const QVariantMap &templateMap);
    // The layout's "icon"."preview", else its "logo"."preview", else empty (no preview).
    static QString previewAddressOfLayout(const QVariantMap &layout);
    static QString previewAddress(const QVariantMap &templateMap);
    // "name", or "Unnamed Template" in the context's language when it has none.
    static QString displayName(const QVariantMap &templateMap, const QWidget *context);
    // "id" when it is a non-empty text, else nullopt.
    static std::optional<QString> templateId(const QVariantMap &templateMap);

    // The English text in the run's language.
    static QString text(const QWidget *context, const char *english);

    // The pass service's page that creates templates, and the one that shows one template.
    static QString createTemplateAddress();
    static QString viewTemplateAddress(const QString &templateId);
    // Asks the URL launcher to open the address; when that fails (refused, or the launcher
    // cannot be asked) and `screen` still exists, shows "Could not launch URL: " + address on
    // it. Never throws.
    static QCoro::Task<> openWebPage(QWidget *screen, QString address);
};
