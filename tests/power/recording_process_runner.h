#pragma once

#include "platform/platform_exception.h"
#include "platform/power/process_runner.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <optional>

// A process runner that runs nothing: it records every call and answers the outcome of the first
// rule whose text the script contains (or fails to start, for a rule without an outcome); a
// script no rule matches answers exit code 0 and "PATH_NOT_FOUND".
class RecordingProcessRunner : public platform::ProcessRunner
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
    };
    QList<Call> calls;

    void answer(const QString &scriptPart, std::optional<platform::ProcessOutcome> outcome)
    {
        _rules.append({scriptPart, outcome});
    }

    // The second arguments (the scripts) of the calls, in order.
    QStringList scripts() const
    {
        QStringList all;
        for (const Call &call : calls)
            all.append(call.arguments.value(1));
        return all;
    }

    QCoro::Task<platform::ProcessOutcome> run(QString program, QStringList arguments) override
    {
        calls.append({program, arguments});
        const QString script = arguments.value(1);
        for (const auto &rule : std::as_const(_rules)) {
            if (!script.contains(rule.first))
                continue;
            if (!rule.second)
                throw platform::PlatformException(QStringLiteral("start_failed"),
                                                  QStringLiteral("Cannot start ") + program);
            co_return *rule.second;
        }
        co_return platform::ProcessOutcome{0, QStringLiteral("PATH_NOT_FOUND\r\n"), QString()};
    }

private:
    QList<QPair<QString, std::optional<platform::ProcessOutcome>>> _rules;
};
