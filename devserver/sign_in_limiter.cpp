#include "sign_in_limiter.h"

namespace devserver {

namespace {

// Above this many tracked accounts, those with no recent failure and no try in flight are
// dropped, so that the table stays as small as the recent failures.
constexpr std::size_t kPruneAbove = 4096;

} // namespace

void SignInLimiter::expire(Tries &tries, Clock::time_point now) const
{
    while (!tries.failures.empty() && tries.failures.front() + _limits.window <= now)
        tries.failures.pop_front();
}

void SignInLimiter::prune(Clock::time_point now)
{
    if (_byAccount.size() <= kPruneAbove)
        return;
    for (auto it = _byAccount.begin(); it != _byAccount.end();) {
        expire(it->second, now);
        if (it->second.failures.empty() && it->second.inFlight == 0)
            it = _byAccount.erase(it);
        else
            ++it;
    }
}

bool SignInLimiter::begin(const std::string &account, Clock::time_point now)
{
    std::lock_guard lock(_mutex);
    prune(now);
    Tries &tries = _byAccount[account];
    expire(tries, now);
    if (tries.failures.size() + tries.inFlight >= _limits.perAccount)
        return false;
    ++tries.inFlight;
    return true;
}

void SignInLimiter::finish(const std::string &account, bool succeeded, Clock::time_point now)
{
    std::lock_guard lock(_mutex);
    auto it = _byAccount.find(account);
    if (it == _byAccount.end())
        return;
    Tries &tries = it->second;
    if (tries.inFlight > 0)
        --tries.inFlight;
    if (succeeded) {
        tries.failures.clear();
    } else {
        // Bounded by the limit: older failures beyond it change no answer.
        tries.failures.push_back(now);
        while (tries.failures.size() > _limits.perAccount)
            tries.failures.pop_front();
    }
    if (tries.failures.empty() && tries.inFlight == 0)
        _byAccount.erase(it);
}

} // namespace devserver
