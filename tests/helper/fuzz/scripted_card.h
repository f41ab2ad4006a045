#pragma once

#include "helper/card_connection.h"

#include <QByteArray>
#include <QList>

// A card for the fuzz targets: answers the select command with `select` and every other command
// with the next of `answers` in turn (an empty answer once they run out).
class ScriptedCard : public CardConnection {
public:
    ScriptedCard(QByteArray select, QList<QByteArray> answers)
        : _select(std::move(select))
        , _answers(std::move(answers)) {}

    QByteArray transmit(QByteArrayView command) override {
        if (command.startsWith(QByteArrayView("\x00\xa4", 2)))
            return _select;
        return _next < _answers.size() ? _answers[_next++] : QByteArray();
    }

private:
    QByteArray _select;
    QList<QByteArray> _answers;
    qsizetype _next = 0;
};

// The account key of the fuzz targets, also the key of their seed answers (P-256, RFC 5915).
inline const char *fuzzAccountPem =
    "-----BEGIN EC PRIVATE KEY-----\n"
    "MHcCAQEEIBI0VniQq83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83voAoGCCqGSM49\n"
    "AwEHoUQDQgAERxw+dYxJBChbun5TEY7Q9SSt6wdX0lvS+Oew1236cUzdUg96yoqL\n"
    "kXrMN/Ud6PDJu+OthYOC5wLcJaEtCfeoWA==\n"
    "-----END EC PRIVATE KEY-----\n";
