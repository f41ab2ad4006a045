/*
 * Per step, a new or changed text is written and remembered at once; the same text within the
 * interval is only counted, and after the interval the line is written again with that count and
 * the elapsed seconds.
 */
#include "providers/repeated_line_filter.h"

RepeatedLineFilter::RepeatedLineFilter(Clock clock, std::chrono::milliseconds interval)
    : _clock(std::move(clock))
    , _interval(interval)
{}

std::chrono::milliseconds RepeatedLineFilter::_now() const
{
    if (_clock)
        return _clock();
    // Only differences between readings are used, so the steady clock's epoch does not matter.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

std::optional<QString> RepeatedLineFilter::pass(const QString &step, const QString &line)
{
    const std::chrono::milliseconds now = _now();
    const auto found = _steps.find(step);
    if (found == _steps.end() || found->line != line) {
        _steps.insert(step, Seen{line, now, 0});
        return line;
    }
    if (now - found->writtenAt < _interval) {
        ++found->heldBack;
        return std::nullopt;
    }
    // The count includes this call: 59 lines held back over 60 s gives " (repeated 60 times in the
    // last 60 s)".
    const int times = found->heldBack + 1;
    const qint64 seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now - found->writtenAt).count();
    found->writtenAt = now;
    found->heldBack = 0;
    return line + QStringLiteral(" (repeated %1 times in the last %2 s)").arg(times).arg(seconds);
}

void RepeatedLineFilter::clear(const QString &step)
{
    _steps.remove(step);
}
