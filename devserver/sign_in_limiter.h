#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace devserver {

// Failed password sign-ins counted per account (normalised e-mail address, whether or not an
// account has it) over a sliding window. An attempt reserves one of the account's tries before
// its password is checked, and the check and the count are one step under the limiter's lock:
// however many attempts run at once, no more than the limit are ever checked. While the failures
// and the attempts in flight fill the limit, every sign-in for that account is refused with
// TOO_MANY_ATTEMPTS_TRY_LATER before the password is checked, the right password included; a
// successful sign-in clears the account's count. Nothing is counted per client address: every
// client of this server is on the loopback address, so such a count would let failures at one
// account lock out every other. Thread-safe.
class SignInLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    struct Limits
    {
        std::size_t perAccount = 10;
        std::chrono::seconds window{300};
    };

    SignInLimiter() = default;
    explicit SignInLimiter(Limits limits)
        : _limits(limits)
    {}

    // Reserves a try for `account`: false (nothing reserved) while its recent failures and the
    // tries in flight reach the limit. Every true is followed by exactly one finish().
    bool begin(const std::string &account, Clock::time_point now);
    // Ends a reserved try: a failure is counted, a success clears the account's failures.
    void finish(const std::string &account, bool succeeded, Clock::time_point now);

private:
    struct Tries
    {
        std::deque<Clock::time_point> failures;
        std::size_t inFlight = 0;
    };
    void expire(Tries &tries, Clock::time_point now) const;
    void prune(Clock::time_point now);

    Limits _limits;
    std::mutex _mutex;
    std::unordered_map<std::string, Tries> _byAccount;
};

} // namespace devserver
