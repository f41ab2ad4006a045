#include "sign_in_limiter.h"

namespace devserver {

namespace {

// Above this many tracked keys, keys whose failures have all expired are dropped, so that the
// tables stay as small as the recent failures.
constexpr std::size_t kPruneAbove = 4096;

} // namespace

void SignInLimiter::expire(Failures &failures, const std::string &key, Clock::time_point now)
{
    auto it = failures.find(key);
    if (it == failures.end())
        return;
    while (!it->second.empty() && it->second.front() + _limits.window <= now)
        it->second.pop_front();
    if (it->second.empty())
        failures.erase(it);
}

void SignInLimiter::prune(Failures &failures, Clock::time_point now)
{
    if (failures.size() <= kPruneAbove)
        return;
    for (auto it = failures.begin(); it != failures.end();) {
        if (it->second.empty() || it->second.back() + _limits.window <= now)
            it = failures.erase(it);
        else
            ++it;
    }
}

bool SignInLimiter::allows(const std::string &account, const std::string &address,
                           Clock::time_point now)
{
    std::lock_guard lock(_mutex);
    expire(_byAccount, account, now);
    expire(_byAddress, address, now);
    auto a = _byAccount.find(account);
    auto b = _byAddress.find(address);
    return (a == _byAccount.end() || a->second.size() < _limits.perAccount) &&
           (b == _byAddress.end() || b->second.size() < _limits.perAddress);
}

void SignInLimiter::recordFailure(const std::string &account, const std::string &address,
                                  Clock::time_point now)
{
    std::lock_guard lock(_mutex);
    prune(_byAccount, now);
    prune(_byAddress, now);
    // Each list is bounded by its limit: older entries beyond it change no answer.
    auto add = [now](std::deque<Clock::time_point> &list, std::size_t limit) {
        list.push_back(now);
        while (list.size() > limit)
            list.pop_front();
    };
    add(_byAccount[account], _limits.perAccount);
    add(_byAddress[address], _limits.perAddress);
}

void SignInLimiter::recordSuccess(const std::string &account)
{
    std::lock_guard lock(_mutex);
    _byAccount.erase(account);
}

} // namespace devserver
