#pragma once

#include "l10n/app_localizations.h"

#include <QObject>
#include <QPointer>

#include <memory>

class LocalizationProvider;
class QWidget;

// The messages object of a widget tree: AppLocalizations::of finds it on the nearest ancestor.
// Made as a child of the tree's root widget (which owns it); follows the provider's locale,
// which must outlive it or be destroyed first (then the last language stays). Also sets the
// root's QLocale so Qt's own controls format for the same language.
class LocalizationScope : public QObject
{
    Q_OBJECT
public:
    LocalizationScope(QWidget *root, LocalizationProvider *provider);
    ~LocalizationScope() override;

    // Never null while the scope exists; owned by the scope and replaced on a language change.
    const AppLocalizations *localizations() const { return _localizations.get(); }

private:
    void reload();

    QWidget *_root;
    QPointer<LocalizationProvider> _provider;
    std::unique_ptr<AppLocalizations> _localizations;
};
