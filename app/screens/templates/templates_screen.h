#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class TemplateGrid;
class TemplatesProvider;
class UserDataGate;
class UserDataProvider;

namespace toolkit {
class Button;
class EmptyState;
class PageHeader;
} // namespace toolkit

// The page of "/templates": every template of the account as a card, the desk's default marked
// "DEFAULT". A click on a card makes it the default; its edit button, and "Create Template",
// offer the pass service's web pages. A permission failure of the template load is retried once
// by itself, 500 ms after it is shown. The default is read again whenever the application
// becomes active. Reads the application's providers (AppProviders::instance()).
class TemplatesScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Content { UserData, Error, Loading, Grid, Empty };

    explicit TemplatesScreen(QWidget *parent = nullptr);

    Content content() const;
    UserDataGate *userDataGate() const { return _gate; }
    TemplateGrid *grid() const { return _grid; }
    toolkit::Button *createButton() const { return _createButton; }
    toolkit::EmptyState *errorState() const { return _errorState; }
    toolkit::Button *retryButton() const { return _retryButton; }
    toolkit::EmptyState *emptyState() const { return _emptyState; }
    const std::optional<QString> &defaultTemplateId() const { return _defaultTemplateId; }
    bool permissionRetryScheduled() const { return _permissionRetryScheduled; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuild();
    void _rebuildTemplates(TemplatesProvider *templates);
    void _showCards(const QList<QVariantMap> &templates);
    void _schedulePermissionRetry(UserDataProvider *userData, TemplatesProvider *templates);
    void _retranslate();

    QCoro::Task<> _loadDefaultTemplateId();
    QCoro::Task<> _selectAsDefault(QVariantMap templateMap);
    QCoro::Task<> _showCreateTemplateDialog();
    QCoro::Task<> _showViewTemplateDialog(QString templateId);
    // The web-page dialog with its title; true when the user chose to go to the web platform.
    QCoro::Task<bool> _askToOpenWebPlatform(QString title);

    std::optional<QString> _defaultTemplateId;
    bool _permissionRetryScheduled = false;

    toolkit::PageHeader *_header;
    toolkit::Button *_createButton;
    QStackedWidget *_stack;
    UserDataGate *_gate;
    toolkit::EmptyState *_errorState;
    toolkit::Button *_retryButton;
    QLabel *_loadingText;
    QWidget *_loadingPage;
    TemplateGrid *_grid;
    QScrollArea *_scrollArea;
    toolkit::EmptyState *_emptyState;
    toolkit::Button *_emptyCreateButton;
    // What the grid shows now, so that a notification without a change keeps the cards.
    QList<QVariantMap> _shownTemplates;
    std::optional<QString> _shownDefault;
    bool _shownCompact = false;
    bool _cardsBuilt = false;
    bool _listensToTemplates = false;
};
