#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace devserver {

// Failed password sign-ins counted per account (normalised e-mail) and per client address over
// a sliding window. While either count is at its limit every sign-in for that account or from
// that address is refused with TOO_MANY_ATTEMPTS_TRY_LATER before the password is checked,
// the right password included; a successful sign-in clears the account's count. Thread-safe.
class SignInLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    struct Limits
    {
        std::size_t perAccount = 10;
        std::size_t perAddress = 100;
        std::chrono::seconds window{300};
    };

    SignInLimiter() = default;
    explicit SignInLimiter(Limits limits)
        : _limits(limits)
    {}

    // False while the account or the address has used up its failures.
    bool allows(const std::string &account, const std::string &address, Clock::time_point now);
    void recordFailure(const std::string &account, const std::string &address,
                       Clock::time_point now);
    void recordSuccess(const std::string &account);

private:
    using Failures = std::unordered_map<std::string, std::deque<Clock::time_point>>;
    void expire(Failures &failures, const std::string &key, Clock::time_point now);
    void prune(Failures &failures, Clock::time_point now);

    Limits _limits;
    std::mutex _mutex;
    Failures _byAccount;
    Failures _byAddress;
};

} // namespace devserver
