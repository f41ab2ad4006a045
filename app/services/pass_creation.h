#pragma once

#include "models/membership_plan.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

class PassApiAccount;

// Creates a member's pass through the pass web API (POST passApiBaseAddress + "/api/pass").
class PassService {
public:
    // Fills customFields from the plan (membership type, arrivals, employee flag, "validUntil"
    // as the local "yyyy-MM-dd" of expirationDate) and copies a non-empty member "email" into
    // both maps, then sends the pass. member holds "id" (text) and optional "name", "email",
    // "phone". passType is "digital" or "physical"; only a physical pass carries the redemption
    // value. The maps are changed in place and must outlive the task.
    //
    // Throws AppException: "API key not available. Please check your account settings." when the
    // account has no key; otherwise "Failed to create pass: " + the text form of the failure
    // (a missing member id, an answer other than 200 or 201, a request that got no answer).
    static QCoro::Task<> createPass(const PassApiAccount &account, QVariantMap &customFields,
                                    QDateTime expirationDate, QString locale, QVariantMap member,
                                    std::optional<MembershipPlan> plan,
                                    std::optional<QString> redemptionValue, QString passType,
                                    QVariantMap &templateFields, QString templateId);

    // The request body: {"passes": [pass], "locale"}, with the member's "email" and "phone" when
    // they pass their checks, and "sendTo" (the enabled channels) for a digital pass when any
    // channel is enabled.
    static QJsonObject requestBody(const QVariantMap &customFields, const QString &locale,
                                   const QVariantMap &member, const QString &memberId,
                                   const std::optional<QString> &redemptionValue,
                                   const QString &passType, const QVariantMap &templateFields,
                                   const QString &templateId, const QStringList &enabledChannels);

    // Fills the plan's keys into customFields (no plan: a time pass without a plan name).
    static void fillPlanFields(QVariantMap &customFields, const std::optional<MembershipPlan> &plan,
                               const QDateTime &expirationDate);

    // Something before an "@", something after it, a point and something after that, at the
    // start of the text.
    static bool isValidEmail(const QString &email);
    // Not blank, and at least 8 characters counted before trimming.
    static bool isValidPhone(const QString &phone);
};
