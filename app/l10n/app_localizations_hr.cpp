#include "l10n/app_localizations_hr.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

// The count words plural() is asked for, for lupdate: each is one numerus entry keyed by its
// English plural with the comment "plural".
struct CountWord
{
    const char *plural;
    const char *comment;
};
[[maybe_unused]] constexpr CountWord kCountWords[] = {
    QT_TRANSLATE_N_NOOP3("Kivora", "days", "plural"),
    QT_TRANSLATE_N_NOOP3("Kivora", "visits", "plural"),
};

} // namespace

AppLocalizationsHr::AppLocalizationsHr()
    : AppLocalizations(QStringLiteral("hr"))
{
    if (!_catalog.load(catalogPath()))
        qWarning() << "AppLocalizationsHr: cannot load" << catalogPath();
}

QString AppLocalizationsHr::catalogPath()
{
    return QStringLiteral(":/i18n/kivora_hr.qm");
}

QString AppLocalizationsHr::text(const char *english) const
{
    const QString translated = _catalog.translate(context, english);
    return translated.isEmpty() ? QString::fromUtf8(english) : translated;
}

QString AppLocalizationsHr::plural(const char *one, const char *other, int n) const
{
    // Count words are one catalogue entry each, keyed by the English plural with the comment
    // "plural", holding the three Croatian forms.
    const QString translated = _catalog.translate(context, other, "plural", n);
    if (!translated.isEmpty())
        return translated;
    return QString::fromUtf8(n == 1 ? one : other);
}
