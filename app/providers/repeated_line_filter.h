#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Keeps the log of a desk that runs for days readable: a failure that a step reports again and
// again unchanged (the reader manager's poll ticks once a second) is written the first time,
// then at most once per interval with how often it came meanwhile. Another text from the same
// step is written at once; clear() forgets a step that succeeded, so that its next failure is
// written at once too. The lines keep their texts; a repeat gets a suffix.
//
// Plain value; one thread.
class RepeatedLineFilter
{
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    // clock: a monotonic time; null is std::chrono::steady_clock.
    explicit RepeatedLineFilter(Clock clock = {},
                                std::chrono::milliseconds interval = std::chrono::minutes(1));

    // The text to write for `line` from `step` now, or nullopt to hold it back.
    std::optional<QString> pass(const QString &step, const QString &line);
    void clear(const QString &step);

private:
    struct Seen
    {
        QString line;
        std::chrono::milliseconds writtenAt{};
        int heldBack = 0;
    };
    std::chrono::milliseconds _now() const;

    Clock _clock;
    std::chrono::milliseconds _interval;
    QHash<QString, Seen> _steps;
};
