/*
 * Implements the ordering that lets EncodableValue be a map key and be compared for equality. One
 * recursive three-way compare ranks values first by their variant alternative and then by content,
 * and both operators are built on it. The accessors widen integers and look up text keys in map
 * values.
 */
#include "engine/client/encodable_value.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// -1, 0, 1 by the codec's order: kind, then content (lists and maps element by element).
int compare(const EncodableValue &a, const EncodableValue &b);

template<typename T>
int compareScalars(const T &x, const T &y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

int compareDoubles(double x, double y)
{
    // A total order, so that NaN keys behave: compare the bit patterns when either is NaN.
    if (x < y)
        return -1;
    if (y < x)
        return 1;
    if (x == y)
        return 0;
    // Reached only when at least one side is NaN. The raw bits decide, so two NaNs with identical
    // bits compare equal and a NaN map key can be found again.
    uint64_t bx, by;
    std::memcpy(&bx, &x, 8);
    std::memcpy(&by, &y, 8);
    return compareScalars(bx, by);
}

template<typename Range, typename Cmp>
int compareRanges(const Range &x, const Range &y, Cmp cmp)
{
    auto ix = x.begin();
    auto iy = y.begin();
    for (; ix != x.end() && iy != y.end(); ++ix, ++iy) {
        if (int c = cmp(*ix, *iy))
            return c;
    }
    // When one range is a prefix of the other, the shorter sorts first, so [1, 2] < [1, 2, 3].
    return ix == x.end() ? (iy == y.end() ? 0 : -1) : 1;
}

int compare(const EncodableValue &a, const EncodableValue &b)
{
    const auto &va = a.variant();
    const auto &vb = b.variant();
    // Different kinds order by their position in Variant, so int32_t 5 and int64_t 5 are unequal
    // and become two different map keys.
    if (va.index() != vb.index())
        return va.index() < vb.index() ? -1 : 1;
    return std::visit(
        [&](const auto &x) -> int {
            using T = std::decay_t<decltype(x)>;
            const T &y = std::get<T>(vb);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<T, double>) {
                return compareDoubles(x, y);
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                return compareRanges(x, y, compare);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                return compareRanges(x, y, [](const auto &p, const auto &q) {
                    if (int c = compare(p.first, q.first))
                        return c;
                    return compare(p.second, q.second);
                });
            } else if constexpr (std::is_same_v<T, CustomEncodableValue>) {
                // Custom values compare by typeId first; the orderKey only ranks values that share
                // an id.
                if (x.typeId != y.typeId)
                    return x.typeId < y.typeId ? -1 : 1;
                return compareScalars(x.orderKey, y.orderKey);
            } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                return compareRanges(x, y, [](uint8_t p, uint8_t q) { return compareScalars(p, q); });
            } else {
                return compareScalars(x, y);
            }
        },
        va);
}

} // namespace

int64_t EncodableValue::toInt64() const
{
    if (auto v = getIf<int32_t>())
        return *v;
    if (auto v = getIf<int64_t>())
        return *v;
    // Null, doubles and every other kind give 0, just as a real 0 does, so isInteger is needed to
    // tell them apart.
    return 0;
}

const EncodableValue *EncodableValue::find(const std::string &key) const
{
    const auto *map = getIf<EncodableMap>();
    if (!map)
        return nullptr;
    // The key is built as a text value, so entries whose keys are integers or any other non-text
    // kind are never found.
    auto it = map->find(EncodableValue(key));
    return it == map->end() ? nullptr : &it->second;
}

bool operator==(const EncodableValue &a, const EncodableValue &b)
{
    return compare(a, b) == 0;
}

bool operator<(const EncodableValue &a, const EncodableValue &b)
{
    // Map keys are nearly always texts: compare those without the general dispatch.
    const auto *x = a.getIf<std::string>();
    const auto *y = b.getIf<std::string>();
    if (x && y)
        return *x < *y;
    return compare(a, b) < 0;
}

} // namespace engine
