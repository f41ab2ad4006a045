/*
 * Builds the campaign form inside a scrolling card, wires the template box, the publish button and
 * the templates provider, and sends one notification per click from a coroutine. The chooser is
 * refilled from the provider's list whenever that list changes or the language changes.
 * selectTemplate reads the chosen id back from the box, so an id the box no longer holds becomes
 * no selection. _publishNotification validates the form, marks the screen busy, posts the title
 * and content to the template's notification path with the stored API key, and reports the outcome
 * in an info bar. _updatePublishButton reflects the busy flag and the selection on the button
 * after each change to either.
 */
#include "screens/campaigns/campaigns_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "models/app_exception.h"
#include "providers/app_providers.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "screens/templates/template_display.h"
#include "services/pass_api_request.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/combo_box.h"
#include "toolkit/coro.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/page_header.h"
#include "toolkit/text_box.h"
#include "toolkit/theme.h"
#include "utils/form_builder.h"
#include "widgets/table_cells.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Pixel size applied to the multi-line content editor's font, replacing the size it inherits.
constexpr int kContentPixelSize = 16;

// Marked with QT_TRANSLATE_NOOP so the lines can be extracted for translation while staying
// untranslated here; _retranslate passes each one through Tr::tr and joins them with newlines.
const char *const kGuidelines[] = {
    QT_TRANSLATE_NOOP(
        "Kivora",
        "• Notifications will be sent to all users who have added the selected template's pass to "
        "their Wallet"),
    QT_TRANSLATE_NOOP("Kivora", "• Keep your messages concise and relevant to drive engagement"),
    QT_TRANSLATE_NOOP("Kivora",
                      "• Messages may be delivered with slight delay depending on device settings"),
    QT_TRANSLATE_NOOP(
        "Kivora",
        "• Messages may contain URIs to your website or app. Hyperlinks must be a website or app "
        "related to the pass"),
    QT_TRANSLATE_NOOP(
        "Kivora",
        "• On Google Wallet, you may send a maximum of 3 messages that trigger a push notification "
        "in a 24 hour period"),
    QT_TRANSLATE_NOOP(
        "Kivora",
        "• Google may throttle your push notification delivery quota if it deems you are spamming "
        "your users"),
    QT_TRANSLATE_NOOP(
        "Kivora",
        "• The push notification users see on their lock screen is controlled by Google Wallet or "
        "Apple Wallet"),
};

} // namespace

CampaignsScreen::CampaignsScreen(QWidget *parent)
    : QWidget(parent)
    , _header(new toolkit::PageHeader(QString(), this))
{
    setObjectName(QStringLiteral("CampaignsScreen"));
    // The header sits above a scroll area that takes all remaining height (stretch 1).
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    column->addWidget(_header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the card follow the viewport width, and with the horizontal bar
    // off, wide content wraps instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport is not filled, so the page background shows around the card.
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent; QScrollArea::setWidget on the next line takes ownership of it.
    auto *card = new toolkit::Card(nullptr, 24);
    scroll->setWidget(card);
    column->addWidget(scroll, 1);
    QVBoxLayout *form = card->contentLayout();
    form->setSpacing(8);

    _heading = new QLabel(card);
    QFont headingFont = _heading->font();
    headingFont.setBold(true);
    headingFont.setPixelSize(20);
    _heading->setFont(headingFont);
    form->addWidget(_heading);
    form->addSpacing(8);

    _templateLabel = TableCells::boldLabel(card);
    _templateBox = new toolkit::ComboBox(card);
    _templateBox->setObjectName(QStringLiteral("templateBox"));
    form->addWidget(_templateLabel);
    form->addWidget(_templateBox);
    form->addSpacing(8);

    _titleLabel = TableCells::boldLabel(card);
    _title = new toolkit::TextBox(card);
    _title->setObjectName(QStringLiteral("titleField"));
    _title->setMaxLength(kTitleMaxLength);
    // Returns a message for an empty title and an empty string otherwise; the same rule is used
    // for the content field below.
    _title->setValidator([this](const QString &value) {
        return value.isEmpty() ? Tr::tr("Please enter a notification title") : QString();
    });
    form->addWidget(_titleLabel);
    form->addWidget(_title);
    form->addSpacing(8);

    _contentLabel = TableCells::boldLabel(card);
    _content = new toolkit::TextBox(card);
    _content->setObjectName(QStringLiteral("contentField"));
    _content->setMultiLine(8, 16);
    QFont contentFont = _content->plainTextEdit()->font();
    contentFont.setPixelSize(kContentPixelSize);
    _content->plainTextEdit()->setFont(contentFont);
    _content->setValidator([this](const QString &value) {
        return value.isEmpty() ? Tr::tr("Please enter notification content") : QString();
    });
    form->addWidget(_contentLabel);
    form->addWidget(_content);
    form->addSpacing(8);

    auto *guidelinesBox = new toolkit::Card(card, 16);
    guidelinesBox->setObjectName(QStringLiteral("guidelinesBox"));
    QColor tint = toolkit::Theme::instance().color(toolkit::ColorRole::Accent);
    // An alpha of 20 out of 255 turns the accent colour into a faint wash behind the guidelines.
    tint.setAlpha(20);
    guidelinesBox->setFillColor(tint);
    _guidelinesTitle = TableCells::boldLabel(guidelinesBox);
    _guidelines = new QLabel(guidelinesBox);
    _guidelines->setWordWrap(true);
    guidelinesBox->contentLayout()->addWidget(_guidelinesTitle);
    guidelinesBox->contentLayout()->addWidget(_guidelines);
    form->addWidget(guidelinesBox);
    form->addSpacing(8);

    // The leading stretch pushes the publish button to the right edge.
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _publish = new toolkit::Button(toolkit::ButtonStyle::Accent, QString(), card);
    _publish->setObjectName(QStringLiteral("publishButton"));
    _publish->setIconKind(toolkit::IconKind::Send);
    actions->addWidget(_publish);
    form->addLayout(actions);
    // The trailing stretch keeps the form packed at the top when the card is taller than its
    // content.
    form->addStretch(1);

    // An invalid QVariant from the box means nothing is chosen, which maps to std::nullopt.
    connect(_templateBox, &toolkit::ComboBox::valueSelected, this, [this](const QVariant &value) {
        selectTemplate(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
    // Each click starts a new publish coroutine; _publishNotification returns at once if one is
    // already running.
    connect(_publish, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _publishNotification()); });
    // Every change to the provider's template list rebuilds the chooser, so a template added or
    // removed elsewhere shows up here.
    AppProviders::instance()->templates()->addListener([this] { _rebuildTemplates(); }, this);
    // Sets all texts and also fills the template box for the first time, because _retranslate ends
    // with _rebuildTemplates.
    _retranslate();
}

// The whole id is percent-encoded as one segment, so an id such as "a/b" gives
// "/api/template/a%2Fb/notification" instead of adding a path level.
QString CampaignsScreen::notificationPath(const QString &templateId)
{
    return QStringLiteral("/api/template/") +
           QString::fromLatin1(QUrl::toPercentEncoding(templateId)) +
           QStringLiteral("/notification");
}

void CampaignsScreen::selectTemplate(const std::optional<QString> &templateId)
{
    // An empty optional becomes an invalid QVariant, which clears the box.
    _templateBox->setValue(templateId ? QVariant(*templateId) : QVariant());
    // The id is read back from the box instead of being stored from the argument, so
    // _selectedTemplateId only holds a value the box itself holds as a selection.
    _selectedTemplateId = _templateBox->hasSelection() && _templateBox->value().isValid()
                              ? std::optional<QString>(_templateBox->value().toString())
                              : std::nullopt;
    _updatePublishButton();
}

void CampaignsScreen::_rebuildTemplates()
{
    QList<toolkit::ComboItem> items;
    for (const QVariantMap &entry : AppProviders::instance()->templates()->templates()) {
        // A template without an id cannot be addressed, so it cannot be chosen.
        const std::optional<QString> id = TemplateDisplay::templateId(entry);
        if (!id)
            continue;
        const QVariant name = entry.value(QStringLiteral("name"));
        // Only a non-empty string counts as a name; a number, null or empty name is listed as
        // "Unnamed Template".
        const bool named = name.typeId() == QMetaType::QString && !name.toString().isEmpty();
        items.append({*id, named ? name.toString() : Tr::tr("Unnamed Template")});
    }
    // Keeps the choice while its id is listed, drops it when that template went away.
    _templateBox->setItems(items);
    // Reapplies the stored id after the items were replaced.
    selectTemplate(_selectedTemplateId);
}

void CampaignsScreen::_updatePublishButton()
{
    // While a send runs, the button shows "Sending..." and its enabled state is left as it is.
    if (_isPublishing) {
        _publish->setBusy(true, Tr::tr("Sending..."));
        return;
    }
    _publish->setBusy(false);
    // Enabled exactly when a template is chosen; the text fields are only checked when publishing.
    _publish->setEnabled(_selectedTemplateId.has_value());
}

QCoro::Task<> CampaignsScreen::_publishNotification()
{
    const bool valid = FormBuilder::validateAll(this);
    // The busy check stops a second click from sending a second request while the first is still
    // awaited.
    if (!valid || !_selectedTemplateId || _isPublishing)
        co_return;
    // After each co_await, the QPointer shows whether the screen was destroyed while waiting;
    // touching members after that would use a deleted object.
    QPointer<CampaignsScreen> self(this);
    _isPublishing = true;
    _updatePublishButton();
    // The id and body are copied before awaiting, so edits or a new selection during the request
    // do not change what is sent.
    const QString templateId = *_selectedTemplateId;
    const QJsonObject body{{QStringLiteral("title"), _title->text()},
                           {QStringLiteral("content"), _content->text()}};
    QString failure;
    try {
        // A missing or empty key is raised as an AppException so it ends on the same error path as
        // a failed request.
        const std::optional<QString> apiKey = AppProviders::instance()->userData()->apiKey();
        if (!apiKey || apiKey->isEmpty())
            throw AppException(
                Tr::tr("API key not available. Please check your account settings."));
        auto sending =
            PassApiRequest::send(QByteArrayLiteral("POST"), PassApiRequest::passSiteBaseAddress(),
                                 notificationPath(templateId), body, *apiKey);
        const PassApiRequest::Reply reply = co_await std::move(sending);
        if (!self)
            co_return;
        // Only 200 and 201 count as success; a 400, for example, becomes an exception whose text
        // holds the status and the reply body.
        if (reply.status != 200 && reply.status != 201)
            throw AppException(Tr::tr("Failed to send notification") + QStringLiteral(": ") +
                               QString::number(reply.status) + QStringLiteral(" - ") + reply.body);
    } catch (const std::exception &e) {
        // Every std::exception is converted to text here; an empty failure string below means the
        // send succeeded.
        failure = PassApiRequest::failureText(e);
    }
    if (!self)
        co_return;
    // On success the fields and selection are cleared for the next campaign; on failure the form
    // is kept so it can be sent again.
    if (failure.isEmpty()) {
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Success, Tr::tr("Success"),
                                      Tr::tr("Notification has been sent successfully"));
        _title->setText(QString());
        _content->setText(QString());
        selectTemplate(std::nullopt);
    } else {
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                      Tr::tr("Failed to send notification") + QStringLiteral(": ") +
                                          failure);
    }
    // Reset on both paths and only after the info bar, so the button becomes usable again once the
    // outcome is shown.
    _isPublishing = false;
    _updatePublishButton();
}

void CampaignsScreen::_retranslate()
{
    _header->setTitle(Tr::tr("Campaigns"));
    _heading->setText(Tr::tr("Create a New Campaign"));
    _templateLabel->setText(Tr::tr("Select Template"));
    _templateBox->setPlaceholderText(Tr::tr("Select a template"));
    _titleLabel->setText(Tr::tr("Notification Title"));
    _title->setPlaceholderText(Tr::tr("Enter a title for your notification"));
    _contentLabel->setText(Tr::tr("Notification Content"));
    _content->setPlaceholderText(Tr::tr("Enter the notification message"));
    _guidelinesTitle->setText(Tr::tr("Campaign Guidelines"));
    QStringList lines;
    for (const char *line : kGuidelines)
        lines << Tr::tr(line);
    _guidelines->setText(lines.join(QLatin1Char('\n')));
    _publish->setText(Tr::tr("Publish Campaign"));
    // Rebuilt here because the "Unnamed Template" entries carry translated text.
    _rebuildTemplates();
}

void CampaignsScreen::changeEvent(QEvent *event)
{
    // Runs before the base handler so every string is reapplied in the new language.
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}
