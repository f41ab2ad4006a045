/*
 * Turns a member, an optional plan and the account's settings into a POST to the pass API.
 * createPass checks the API key first. Inside one try block it then checks the member id, writes
 * the plan fields and email into the caller's maps, builds the body with requestBody and sends it.
 * Any failure inside that block, its own AppExceptions included, is logged and rethrown with the
 * "Failed to create pass: " prefix.
 */
#include "services/pass_creation.h"

#include "models/app_exception.h"
#include "services/pass_api_account.h"
#include "services/pass_api_request.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <stdexcept>

bool PassService::isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@]+@[^@]+\\.[^@]+"));
    return pattern.match(email).hasMatch();
}

bool PassService::isValidPhone(const QString &phone)
{
    // Length is counted before trimming: "  1234567" is nine characters and passes, although it
    // holds seven digits.
    return !phone.trimmed().isEmpty() && phone.size() >= 8;
}

void PassService::fillPlanFields(QVariantMap &customFields,
                                 const std::optional<MembershipPlan> &plan,
                                 const QDateTime &expirationDate)
{
    // The defaults are written first, and each plan type overrides only its own keys.
    // "membershipType" is written only when there is a plan, so without one any value the caller
    // put there stays.
    const QString dash = QStringLiteral("-");
    // The day is taken after converting to local time, so "validUntil" follows the device's time
    // zone.
    const QString expiry = expirationDate.toLocalTime().date().toString(Qt::ISODate);
    customFields[QStringLiteral("membershipArrivals")] = dash;
    customFields[QStringLiteral("membershipMaxArrivals")] = dash;
    customFields[QStringLiteral("isEmployeePass")] = QStringLiteral("false");
    customFields[QStringLiteral("validUntil")] = expiry;
    if (!plan)
        return;
    customFields[QStringLiteral("membershipType")] = plan->name();
    switch (plan->type()) {
    case MembershipType::timeOnly:
        break;
    case MembershipType::timeWithQuantity:
        // A quantity plan without a quantity counts visits against no limit.
        customFields[QStringLiteral("membershipArrivals")] = QStringLiteral("0");
        // Without a quantity, "membershipMaxArrivals" stays "-", and the arrivals rule skips that.
        if (plan->quantity())
            customFields[QStringLiteral("membershipMaxArrivals")] =
                QString::number(*plan->quantity());
        break;
    case MembershipType::employee:
        customFields[QStringLiteral("isEmployeePass")] = QStringLiteral("true");
        // An employee pass has no end day: "validUntil" is "-".
        customFields[QStringLiteral("validUntil")] = dash;
        break;
    }
}

QJsonObject PassService::requestBody(const QVariantMap &customFields, const QString &locale,
                                     const QVariantMap &member, const QString &memberId,
                                     const std::optional<QString> &redemptionValue,
                                     const QString &passType, const QVariantMap &templateFields,
                                     const QString &templateId, const QStringList &enabledChannels)
{
    QJsonObject pass{
        {QStringLiteral("templateId"), templateId},
        {QStringLiteral("templateFields"), QJsonObject::fromVariantMap(templateFields)},
        {QStringLiteral("customFields"), QJsonObject::fromVariantMap(customFields)},
        {QStringLiteral("memberId"), memberId},
        {QStringLiteral("passType"), passType},
    };
    // A digital pass, or a physical one without a value, sends no "redemptionValue".
    if (passType == QLatin1String("physical") && redemptionValue)
        pass[QStringLiteral("redemptionValue")] = *redemptionValue;

    QJsonObject body{{QStringLiteral("passes"), QJsonArray{pass}},
                     {QStringLiteral("locale"), locale}};
    const QVariant email = member.value(QStringLiteral("email"));
    // Email and phone go into the body only when they pass the checks; an invalid one is left out
    // without notice. createPass has already copied any non-empty email into both maps by then.
    if (!email.isNull() && isValidEmail(email.toString()))
        body[QStringLiteral("email")] = email.toString();
    const QVariant phone = member.value(QStringLiteral("phone"));
    if (!phone.isNull() && isValidPhone(phone.toString()))
        body[QStringLiteral("phone")] = phone.toString();
    // Channels are sent only for a digital pass, and only when at least one channel is enabled.
    if (passType == QLatin1String("digital") && !enabledChannels.isEmpty())
        body[QStringLiteral("sendTo")] = QJsonArray::fromStringList(enabledChannels);
    return body;
}

QCoro::Task<> PassService::createPass(const PassApiAccount &account, QVariantMap &customFields,
                                      QDateTime expirationDate, QString locale, QVariantMap member,
                                      std::optional<MembershipPlan> plan,
                                      std::optional<QString> redemptionValue, QString passType,
                                      QVariantMap &templateFields, QString templateId)
{
    const std::optional<QString> apiKey = account.apiKey();
    // This is thrown before the try, so this message reaches the caller without the "Failed to
    // create pass: " prefix.
    if (!apiKey || apiKey->isEmpty())
        throw AppException(
            QStringLiteral("API key not available. Please check your account settings."));

    QString failure;
    try {
        const QVariant id = member.value(QStringLiteral("id"));
        // A present id must be a string, so a number is rejected here. A missing or null id
        // becomes empty text and fails the next check.
        if (!id.isNull() && id.typeId() != QMetaType::QString)
            throw AppException(QStringLiteral("Member ID must be a text"));
        const QString memberId = id.toString();
        if (memberId.isEmpty())
            throw AppException(QStringLiteral("Member ID is required"));

        // The caller's maps are changed here, before the send, and they stay changed when the send
        // fails.
        fillPlanFields(customFields, plan, expirationDate);
        const QVariant email = member.value(QStringLiteral("email"));
        if (!email.isNull() && !email.toString().isEmpty()) {
            templateFields[QStringLiteral("email")] = email.toString();
            customFields[QStringLiteral("email")] = email.toString();
        }

        qInfo().noquote() << "Pass creation - Member ID:" << memberId;
        qInfo().noquote() << "Pass creation - Member name:"
                          << member.value(QStringLiteral("name")).toString();
        qInfo().noquote() << "Pass creation - Membership plan:"
                          << (plan ? plan->name() : QStringLiteral("None"));
        qInfo().noquote() << "Pass creation - Custom fields:"
                          << PassApiRequest::jsonText(QJsonObject::fromVariantMap(customFields));

        const QJsonObject body =
            requestBody(customFields, locale, member, memberId, redemptionValue, passType,
                        templateFields, templateId, account.getEnabledMessageChannelsForApi());
        qInfo().noquote() << "Final API request body:" << PassApiRequest::jsonText(body);

        const QByteArray method = QByteArrayLiteral("POST");
        const QString base = PassApiRequest::passApiBaseAddress();
        const QString path = QStringLiteral("/api/pass");
        const QString key = *apiKey;
        const PassApiRequest::Reply reply =
            co_await PassApiRequest::send(method, base, path, body, key);
        // Example: status 400 with body "bad" throws "Failed to create pass: 400 - bad". The catch
        // below turns that into "Failed to create pass: Exception: Failed to create pass: 400 -
        // bad".
        if (reply.status != 200 && reply.status != 201)
            throw AppException(QStringLiteral("Failed to create pass: ") +
                               QString::number(reply.status) + QStringLiteral(" - ") + reply.body);
        qInfo().noquote() << "Pass created successfully";
        co_return;
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    // The text is taken inside the handler and the new exception is thrown after it. Every failure
    // of the try therefore leaves through this one log line and message form.
    qWarning().noquote() << "Error creating pass:" << failure;
    throw AppException(QStringLiteral("Failed to create pass: ") + failure);
}
