/*
 * Keeps a root widget's messages object and QLocale following a LocalizationProvider. reload runs
 * once in the constructor and again on every changed signal.
 */
#include "l10n/localization_scope.h"

#include "l10n/app_localizations_delegate.h"
#include "l10n/localization_provider.h"

#include <QWidget>

LocalizationScope::LocalizationScope(QWidget *root, LocalizationProvider *provider)
    : QObject(root)
    , _root(root)
    , _provider(provider)
{
    reload();
    connect(provider, &LocalizationProvider::changed, this, &LocalizationScope::reload);
}

LocalizationScope::~LocalizationScope() = default;

void LocalizationScope::reload()
{
    // Once the provider is destroyed, the QPointer reads null and the last loaded language stays.
    if (!_provider)
        return;
    const AppLocale locale = _provider->locale();
    // The provider holds only supported locales, so the delegate cannot refuse it.
    _localizations = AppLocalizationsDelegate::instance().load(locale);
    _root->setLocale(locale.toQLocale());
}
