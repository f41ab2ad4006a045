/*
 * Lays out the sign-in page: the logo on top, then the sign-in form and a bordered panel that
 * opens registration in the browser. After the form reports a sign-in, _onSignedIn waits, within a
 * bound, for the user data load. It then asks whether a default template was chosen and routes to
 * the members page or the template picker. It routes only while this page is still the router's
 * current one. _launchRegistrationUrl checks and then opens the registration address, and it shows
 * an error bar if either step fails or throws.
 */
#include "screens/login/login_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "platform/url_launcher.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "screens/login/sign_in_form.h"
#include "services/default_template_service.h"
#include "services/pass_api_request.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "utils/safe_ui_helpers.h"
#include "widgets/app_style.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Info bars shown directly by a screen last 3 seconds.
using AppStyle::kBarDuration;
// At most 50 waits of 100 ms: the sign-in continues after about 5 seconds even if user data is
// still loading.
constexpr int kWaitStepsMax = 50;

// The full-width panel under the form, with a border line on top.
class RegisterPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Draws only a line along the top edge, in the theme's divider color.
        p.setPen(toolkit::Theme::instance().color(toolkit::ColorRole::Divider));
        p.drawLine(0, 0, width(), 0);
    }
};

} // namespace

LoginScreen::LoginScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setAlignment(Qt::AlignCenter);
    QPixmap pixmap(QString::fromLatin1(kLogoResource));
    // A missing logo resource leaves the label empty.
    if (!pixmap.isNull())
        logo->setPixmap(pixmap.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Stretch 2 against the lower part's 4, so the logo area takes a third of the height.
    column->addWidget(logo, 2);

    auto *lower = new QWidget(this);
    auto *lowerColumn = new QVBoxLayout(lower);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    _form = new SignInForm(lower);
    _form->setMaximumWidth(420);
    _form->setMinimumWidth(320);
    lowerColumn->addWidget(_form, 0, Qt::AlignHCenter | Qt::AlignTop);
    // The form sits at the top, and this stretch pushes the register panel to the bottom.
    lowerColumn->addStretch(1);

    auto *panel = new RegisterPanel(lower);
    panel->setObjectName(QStringLiteral("registerPanel"));
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 16, 16, 16);
    panelColumn->setSpacing(8);
    _noAccount = new QLabel(panel);
    _noAccount->setAlignment(Qt::AlignCenter);
    panelColumn->addWidget(_noAccount);
    _createAccount = new toolkit::Button(toolkit::ButtonStyle::Link, QString(), panel);
    _createAccount->setObjectName(QStringLiteral("createAccountButton"));
    _createAccount->setFixedWidth(200);
    _createAccount->setIconKind(toolkit::IconKind::PersonAdd);
    _createAccount->setTrailingIconKind(toolkit::IconKind::OpenExternal);
    panelColumn->addWidget(_createAccount, 0, Qt::AlignHCenter);
    _browserNote = new QLabel(panel);
    _browserNote->setAlignment(Qt::AlignCenter);
    QFont small = _browserNote->font();
    small.setPixelSize(12);
    _browserNote->setFont(small);
    panelColumn->addWidget(_browserNote);
    lowerColumn->addWidget(panel);
    column->addWidget(lower, 4);

    connect(_form, &SignInForm::signedIn, this, [this] { toolkit::launch(this, _onSignedIn()); });
    connect(_createAccount, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _launchRegistrationUrl()); });
    _retranslate();
}

void LoginScreen::_retranslate()
{
    _noAccount->setText(Tr::tr("Don't have an account?"));
    _createAccount->setText(Tr::tr("Create Account"));
    _browserNote->setText(Tr::tr("Registration will open in your browser"));
}

void LoginScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}

bool LoginScreen::_isMounted() const
{
    const toolkit::Router *router = toolkit::Router::of(this);
    // A page outside any router counts as not mounted.
    return router && router->currentPage() == this;
}

QCoro::Task<> LoginScreen::_onSignedIn()
{
    QPointer<LoginScreen> self(this);
    // The user data object is made by this call at the first sign-in of a run; its load then
    // starts on a later turn, so there is nothing to wait for.
    QPointer<UserDataProvider> userData(AppProviders::instance()->userData());
    // Stops when the load ends, when the user data object goes away, or after kWaitStepsMax steps;
    // a null userData skips the wait.
    for (int step = 0; userData && userData->isLoading() && step < kWaitStepsMax; ++step) {
        auto wait = toolkit::delay(100ms);
        co_await std::move(wait);
        // Leaving the screen mid-wait ends the flow.
        if (!self)
            co_return;
    }
    auto query = DefaultTemplateService::hasSelectedDefaultTemplate();
    const bool hasDefault = co_await std::move(query);
    // Routes only from the current page, so a navigation made during the query is not overridden.
    if (!self || !self->_isMounted())
        co_return;
    // Example: a chosen default template leads to /members, and none leads to /template-picker.
    toolkit::Router::of(self)->go(hasDefault ? QStringLiteral("/members")
                                             : QStringLiteral("/template-picker"));
}

QCoro::Task<> LoginScreen::_launchRegistrationUrl()
{
    QPointer<LoginScreen> self(this);
    // The register path is appended to the site's base address.
    const QUrl url(PassApiRequest::passSiteBaseAddress() + QStringLiteral("/app/register"));
    QString failure;
    bool opened = false;
    try {
        platform::UrlLauncher *launcher = platform::UrlLauncher::instance();
        auto check = launcher->canLaunchUrl(url);
        const bool canLaunch = co_await std::move(check);
        // A URL that cannot be launched leaves opened false and gets the second error bar below.
        if (canLaunch) {
            auto launch = launcher->launchUrl(url);
            opened = co_await std::move(launch);
        }
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    // Checked before any bar, since the screen may be gone after either await.
    if (!self)
        co_return;
    // A throw whose failure text is empty falls through to the second message, since opened stays
    // false.
    if (!failure.isEmpty()) {
        SafeUIHelpers::safeDisplayInfoBar(
            self, QStringLiteral("Failed to open registration page: ") + failure,
            toolkit::InfoSeverity::Error, Tr::tr("Error"), kBarDuration);
    } else if (!opened) {
        SafeUIHelpers::safeDisplayInfoBar(self, QStringLiteral("Could not open registration page"),
                                          toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                          kBarDuration);
    }
}
