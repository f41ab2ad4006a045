#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace devserver {

using Json = nlohmann::json;

// Parses untrusted JSON text into a tree only after a streaming pass has shown that the tree
// stays within bounds: at most kMaxDepth nested arrays and objects (the store's values nest at
// most 20 levels, three JSON levels each, below a few levels of request), and an estimated
// in-memory size of at most kMaxTreeBytes. Deeper or larger text never becomes a tree, so the
// recursive copies and checks that follow cannot run out of stack or memory.
class BoundedJson
{
public:
    static constexpr std::size_t kMaxDepth = 100;
    static constexpr std::size_t kMaxTreeBytes = 64 * 1024 * 1024;

    enum class Failure { None, Syntax, TooDeep, TooLarge };

    // The tree, or none with the reason in `failure` (and the parser's text in `message` for
    // a syntax error, when given).
    static std::optional<Json> parse(std::string_view text, Failure &failure,
                                     std::string *message = nullptr);
};

} // namespace devserver
