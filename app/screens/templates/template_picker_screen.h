#pragma once

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QStackedWidget;
class TemplateGrid;
class TemplatesProvider;
class UserDataGate;
class UserDataProvider;

namespace toolkit {
class Button;
class EmptyState;
class ProgressRing;
} // namespace toolkit

// The page of "/template-picker", outside the shell: the first-run choice of this desk's default
// template. A click selects a card; "Continue" stores the selection once and goes to "/members".
// While the account's templates cannot be read for lack of permission the picker asks the
// provider again by itself, first after 500 ms and then at doubling intervals up to 30 s; the
// interval starts over after a successful load or a press of Retry, and the retries end with the
// screen. Reads the application's providers (AppProviders::instance()).
class TemplatePickerScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Content { UserData, Error, Loading, Grid, Empty };
    static constexpr std::chrono::milliseconds kFirstRetryDelay{500};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{30000};

    explicit TemplatePickerScreen(QWidget *parent = nullptr);

    Content content() const;
    UserDataGate *userDataGate() const { return _gate; }
    TemplateGrid *grid() const { return _grid; }
    toolkit::Button *continueButton() const { return _continue; }
    toolkit::Button *createButton() const { return _createButton; }
    toolkit::Button *retryButton() const { return _retryButton; }
    toolkit::EmptyState *errorState() const { return _errorState; }
    toolkit::EmptyState *emptyState() const { return _emptyState; }
    toolkit::Button *emptyCreateButton() const { return _emptyCreateButton; }
    const std::optional<QVariantMap> &selectedTemplate() const { return _selectedTemplate; }
    bool isSaving() const { return _isSaving; }
    // The wait before the next automatic retry.
    std::chrono::milliseconds nextRetryDelay() const { return _retryDelay; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _rebuild();
    void _buildTemplatePickerContent(UserDataProvider *userData);
    void _showCards(const QList<QVariantMap> &templates);
    void _markSelection();
    void _updateContinue();
    void _scheduleRetry(UserDataProvider *userData, TemplatesProvider *templates);
    void _retranslate();
    bool _isMounted() const;

    QCoro::Task<> _saveTemplateAndContinue();
    QCoro::Task<> _launchCreateTemplateUrl();

    std::optional<QVariantMap> _selectedTemplate;
    bool _isSaving = false;
    std::chrono::milliseconds _retryDelay = kFirstRetryDelay;
    bool _retryPending = false;

    QStackedWidget *_pages;
    UserDataGate *_gate;
    QWidget *_content;
    QStackedWidget *_templatePart;
    toolkit::EmptyState *_errorState;
    toolkit::Button *_retryButton;
    QLabel *_loadingText;
    QWidget *_loadingPage;
    TemplateGrid *_grid;
    QWidget *_gridPage;
    toolkit::EmptyState *_emptyState;
    toolkit::Button *_emptyCreateButton;
    toolkit::Button *_createButton;
    toolkit::ProgressRing *_savingRing;
    toolkit::Button *_continue;
    QList<QVariantMap> _shownTemplates;
    bool _cardsBuilt = false;
    bool _listensToTemplates = false;
};
