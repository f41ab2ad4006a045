/*
 * Static helpers the template screens share. Width breakpoints give the column count, and the card
 * ratios are picked from it by index. A template map is decoded step by step, from its "pass" JSON
 * text to the layout map to the preview address. The address helpers build pass-site pages, and
 * openWebPage runs as a coroutine that reports a failed launch on the screen if it still exists.
 */
#include "screens/templates/template_display.h"

#include "l10n/app_localizations.h"
#include "platform/url_launcher.h"
#include "services/pass_api_request.h"
#include "utils/safe_ui_helpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <chrono>

using namespace std::chrono_literals;

namespace {

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

QString nestedText(const QVariantMap &layout, const char *part)
{
    const QVariant section = layout.value(QLatin1String(part));
    if (section.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant preview = section.toMap().value(QStringLiteral("preview"));
    return isText(preview) ? preview.toString() : QString();
}

} // namespace

// Example: a window 1000 wide gives 3 columns, hence card ratio 3.5 and dashboard ratio 1.3.
int TemplateDisplay::columnsFor(int windowWidth)
{
    if (windowWidth < 600)
        return 1;
    if (windowWidth < 900)
        return 2;
    if (windowWidth < 1200)
        return 3;
    return 4;
}

double TemplateDisplay::cardAspectRatio(int windowWidth)
{
    static constexpr double ratios[] = {4.5, 4.0, 3.5, 3.2};
    // columnsFor returns 1 to 4, so the index stays within the four ratios.
    return ratios[columnsFor(windowWidth) - 1];
}

double TemplateDisplay::dashboardAspectRatio(int windowWidth)
{
    static constexpr double ratios[] = {2.0, 1.5, 1.3, 1.2};
    return ratios[columnsFor(windowWidth) - 1];
}

int TemplateDisplay::spacingFor(int windowWidth)
{
    return windowWidth >= kCompactWindowWidth ? 24 : 16;
}

QVariantMap TemplateDisplay::passLayout(const QVariantMap &templateMap)
{
    // An absent "pass" defaults to "{}", which decodes to an empty map; a present value that is
    // not text, such as a map, also yields an empty map.
    const QVariant pass = templateMap.value(QStringLiteral("pass"), QStringLiteral("{}"));
    if (!isText(pass))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(pass.toString().toUtf8());
    return document.isObject() ? document.object().toVariantMap() : QVariantMap();
}

QString TemplateDisplay::previewAddressOfLayout(const QVariantMap &layout)
{
    const QString icon = nestedText(layout, "icon");
    return icon.isEmpty() ? nestedText(layout, "logo") : icon;
}

QString TemplateDisplay::previewAddress(const QVariantMap &templateMap)
{
    return previewAddressOfLayout(passLayout(templateMap));
}

QString TemplateDisplay::displayName(const QVariantMap &templateMap, const QWidget *context)
{
    const QVariant name = templateMap.value(QStringLiteral("name"));
    // Only a missing or null name gets the fallback; any other value is converted with toString.
    if (!name.isValid() || name.isNull())
        return text(context, QT_TRANSLATE_NOOP("Kivora", "Unnamed Template"));
    return name.toString();
}

std::optional<QString> TemplateDisplay::templateId(const QVariantMap &templateMap)
{
    const QVariant id = templateMap.value(QStringLiteral("id"));
    if (!isText(id) || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

QString TemplateDisplay::text(const QWidget *context, const char *english)
{
    if (const AppLocalizations *l10n = AppLocalizations::of(context))
        return l10n->text(english);
    return AppLocalizations::tr(english);
}

QString TemplateDisplay::createTemplateAddress()
{
    return PassApiRequest::passSiteBaseAddress() + QStringLiteral("/app/templates");
}

QString TemplateDisplay::viewTemplateAddress(const QString &templateId)
{
    // Percent-encoding keeps the id a single path segment, e.g. "a/b" becomes "a%2Fb".
    return PassApiRequest::passSiteBaseAddress() + QStringLiteral("/app/template/") +
           QString::fromUtf8(QUrl::toPercentEncoding(templateId)) + QStringLiteral("/overview");
}

QCoro::Task<> TemplateDisplay::openWebPage(QWidget *screen, QString address)
{
    // The screen may be destroyed while the launcher works; the guard becomes null then.
    QPointer<QWidget> guard(screen);
    bool opened = false;
    try {
        auto launch = platform::UrlLauncher::instance()->launchUrl(QUrl(address));
        opened = co_await std::move(launch);
    } catch (const std::exception &e) {
        qWarning().noquote() << "Could not launch URL:" << address << e.what();
    }
    // Success, or a screen gone meanwhile, ends quietly; otherwise an error info bar shows for 3
    // seconds.
    if (opened || !guard)
        co_return;
    qWarning().noquote() << "Could not launch URL:" << address;
    SafeUIHelpers::safeDisplayInfoBar(
        guard, text(guard, QT_TRANSLATE_NOOP("Kivora", "Could not launch URL: ")) + address,
        toolkit::InfoSeverity::Error, text(guard, QT_TRANSLATE_NOOP("Kivora", "Error")), 3s);
}
