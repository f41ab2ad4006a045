/*
 * Evaluates queries against cached documents the way the store orders and filters them. compare
 * gives a total order across all value kinds, rank first and then within a rank. indexKey gives
 * equal values the same string for the equality index. valueAt reads dotted field paths. run keeps
 * the candidates that matches accepts, sorts them by effectiveOrder, drops those at or before the
 * startAfter cursor and then trims the result to the limit.
 */
#include "backend/query_matcher.h"

#include "backend/reference_value.h"
#include "backend/timestamp.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace backend {

namespace {

// When two values differ in kind they order by this rank: null, booleans, numbers, times, text,
// bytes, references, arrays, then maps.
enum Rank { Null, Boolean, Number, Time, Text, Bytes, Reference, Array, Map };

Rank rankOf(const QVariant &v)
{
    const int type = v.userType();
    if (!v.isValid() || type == QMetaType::Nullptr)
        return Null;
    if (type == QMetaType::Bool)
        return Boolean;
    // QDateTime and Timestamp share a rank and are compared through timeOf.
    if (type == qMetaTypeId<Timestamp>() || type == QMetaType::QDateTime)
        return Time;
    if (type == QMetaType::QString)
        return Text;
    if (type == QMetaType::QByteArray)
        return Bytes;
    if (type == qMetaTypeId<ReferenceValue>())
        return Reference;
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList)
        return Array;
    if (type == QMetaType::QVariantMap)
        return Map;
    // Any type not listed above falls through to Number.
    return Number;
}

bool isInteger(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isNaN(const QVariant &v)
{
    return rankOf(v) == Number && !isInteger(v) && std::isnan(v.toDouble());
}

Timestamp timeOf(const QVariant &v)
{
    if (v.userType() == QMetaType::QDateTime)
        return Timestamp::fromDateTime(v.toDateTime());
    return v.value<Timestamp>();
}

template<typename T>
int sign(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const QVariant &a, const QVariant &b)
{
    if (isInteger(a) && isInteger(b))
        return sign(a.toLongLong(), b.toLongLong());
    // An integer side is never read as a double. It is widened to long double below, and only a
    // double side can be NaN.
    const double x = isInteger(a) ? 0 : a.toDouble();
    const double y = isInteger(b) ? 0 : b.toDouble();
    // NaN comes before every other number.
    if (!isInteger(a) && std::isnan(x))
        return (!isInteger(b) && std::isnan(y)) ? 0 : -1;
    if (!isInteger(b) && std::isnan(y))
        return 1;
    const long double lx = isInteger(a) ? static_cast<long double>(a.toLongLong()) : x;
    const long double ly = isInteger(b) ? static_cast<long double>(b.toLongLong()) : y;
    return sign(lx, ly);
}

int comparePaths(const QString &a, const QString &b)
{
    const QStringList x = a.split(QLatin1Char('/'));
    const QStringList y = b.split(QLatin1Char('/'));
    // Paths compare segment by segment as UTF-8 bytes, and a path that is a prefix of another
    // sorts first: "a/b" comes before "a/b/c".
    for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i) {
        if (const int c = sign(x[i].toUtf8(), y[i].toUtf8()))
            return c;
    }
    return sign(x.size(), y.size());
}

QVariantList listOf(const QVariant &v)
{
    return v.toList();
}

bool containsEqual(const QVariantList &list, const QVariant &value)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const QVariant &e) { return QueryMatcher::compare(e, value) == 0; });
}

bool matchesFilter(const Query::Filter &filter, const DocumentSnapshot &document)
{
    const QVariant v = QueryMatcher::valueAt(document, filter.field);
    if (!v.isValid())
        return false;
    const QVariant &operand = filter.value;
    switch (filter.op) {
    case Query::Op::Equal:
        // compare returns 0 across numeric types, so a field holding 1 equals a filter value of
        // 1.0.
        return QueryMatcher::compare(v, operand) == 0;
    case Query::Op::NotEqual:
        // NotEqual and NotIn reject a null field as well as a missing one.
        return rankOf(v) != Null && QueryMatcher::compare(v, operand) != 0;
    case Query::Op::In:
        return containsEqual(listOf(operand), v);
    case Query::Op::NotIn:
        return rankOf(v) != Null && !containsEqual(listOf(operand), v);
    case Query::Op::ArrayContains:
        // ArrayContains matches only array fields that hold an element equal to the operand.
        return rankOf(v) == Array && containsEqual(listOf(v), operand);
    case Query::Op::ArrayContainsAny: {
        if (rankOf(v) != Array)
            return false;
        const QVariantList wanted = listOf(operand);
        const QVariantList elements = listOf(v);
        return std::any_of(elements.begin(), elements.end(),
                           [&](const QVariant &e) { return containsEqual(wanted, e); });
    }
    default:
        break;
    }
    // Range filters match only values of the operand's type, and never NaN.
    if (rankOf(v) != rankOf(operand) || isNaN(v) || isNaN(operand))
        return false;
    const int c = QueryMatcher::compare(v, operand);
    switch (filter.op) {
    case Query::Op::LessThan:
        return c < 0;
    case Query::Op::LessThanOrEqual:
        return c <= 0;
    case Query::Op::GreaterThan:
        return c > 0;
    case Query::Op::GreaterThanOrEqual:
        return c >= 0;
    default:
        return false;
    }
}

} // namespace

int QueryMatcher::compare(const QVariant &a, const QVariant &b)
{
    const Rank ra = rankOf(a);
    const Rank rb = rankOf(b);
    if (ra != rb)
        return sign(ra, rb);
    switch (ra) {
    case Null:
        return 0;
    case Boolean:
        // Booleans order false before true.
        return sign(a.toBool(), b.toBool());
    case Number:
        return compareNumbers(a, b);
    case Time:
        return sign(timeOf(a), timeOf(b));
    case Text:
        // The store orders texts by their UTF-8 bytes.
        return sign(a.toString().toUtf8(), b.toString().toUtf8());
    case Bytes:
        return sign(a.toByteArray(), b.toByteArray());
    case Reference:
        return comparePaths(a.value<ReferenceValue>().path, b.value<ReferenceValue>().path);
    case Array: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        // Arrays compare element by element, and when one is a prefix of the other the shorter
        // sorts first.
        for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i) {
            if (const int c = compare(x[i], y[i]))
                return c;
        }
        return sign(x.size(), y.size());
    }
    case Map: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        // Maps compare entry by entry in iteration order, key first and then value. If one map is
        // a prefix of the other, the smaller sorts first.
        auto i = x.begin();
        auto j = y.begin();
        for (; i != x.end() && j != y.end(); ++i, ++j) {
            if (const int c = sign(i.key().toUtf8(), j.key().toUtf8()))
                return c;
            if (const int c = compare(i.value(), j.value()))
                return c;
        }
        return sign(x.size(), y.size());
    }
    }
    return 0;
}

QString QueryMatcher::indexKey(const QVariant &value)
{
    // The one-letter prefix keeps kinds apart, so the text "1" ("s1") never shares a key with the
    // integer 1 ("n1").
    switch (rankOf(value)) {
    case Null:
        return QStringLiteral("z");
    case Boolean:
        return value.toBool() ? QStringLiteral("b1") : QStringLiteral("b0");
    case Number: {
        if (isInteger(value))
            return QStringLiteral("n") + QString::number(value.toLongLong());
        const double d = value.toDouble();
        // An integral double finds the integer it equals.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.2e18)
            return QStringLiteral("n") + QString::number(static_cast<qint64>(d));
        return QStringLiteral("d") + QString::number(d, 'g', 17);
    }
    case Time: {
        const Timestamp t = timeOf(value);
        // Times key as seconds and nanoseconds joined by a dot.
        return QStringLiteral("t%1.%2").arg(t.seconds).arg(t.nanoseconds);
    }
    case Text:
        return QStringLiteral("s") + value.toString();
    case Bytes:
        return QStringLiteral("y") + QString::fromLatin1(value.toByteArray().toBase64());
    case Reference:
        return QStringLiteral("r") + value.value<ReferenceValue>().path;
    // Arrays and maps get no key; an empty string is returned.
    case Array:
    case Map:
        break;
    }
    return {};
}

QVariant QueryMatcher::valueAt(const DocumentSnapshot &document, const QString &field)
{
    // The document's own name is returned as a reference to its full path.
    if (field == QLatin1String("__name__"))
        return QVariant::fromValue(ReferenceValue{document.path});
    QVariant current = document.data;
    // A step that is not a map, or a missing key, gives an invalid QVariant, which callers read as
    // "field absent". That differs from a field present with a null value.
    for (const QString &part : field.split(QLatin1Char('.'))) {
        if (current.userType() != QMetaType::QVariantMap)
            return {};
        const QVariantMap map = current.toMap();
        auto it = map.find(part);
        if (it == map.end())
            return {};
        current = *it;
    }
    return current;
}

bool QueryMatcher::matches(const Query &query, const DocumentSnapshot &document)
{
    if (!document.exists)
        return false;
    // Only direct children match. A document in a subcollection of a matching document has a
    // longer parent path and fails here.
    if (document.path.section(QLatin1Char('/'), 0, -2) != query.collectionPath())
        return false;
    if (!std::all_of(query.filters.begin(), query.filters.end(),
                     [&](const Query::Filter &f) { return matchesFilter(f, document); }))
        return false;
    // A document without a field the query orders by is not in its answer.
    const QList<Query::Order> order = query.effectiveOrder();
    return std::all_of(order.begin(), order.end(), [&](const Query::Order &o) {
        return valueAt(document, o.field).isValid();
    });
}

QList<DocumentSnapshot> QueryMatcher::run(const Query &query, QList<DocumentSnapshot> candidates)
{
    const QList<Query::Order> order = query.effectiveOrder();
    QList<DocumentSnapshot> out;
    for (DocumentSnapshot &doc : candidates) {
        if (matches(query, doc))
            out.append(std::move(doc));
    }
    // Compares a document with a cursor over the cursor's length only, flipping the sign for
    // descending fields. A result of 0 means the document sits at the cursor.
    auto comparePositions = [&](const DocumentSnapshot &doc, const QVariantList &values) {
        for (qsizetype i = 0; i < values.size() && i < order.size(); ++i) {
            int c = compare(valueAt(doc, order[i].field), values[i]);
            if (order[i].descending)
                c = -c;
            if (c)
                return c;
        }
        return 0;
    };
    // Ties are compared field by field in effectiveOrder, whose __name__ entry separates any two
    // different paths.
    std::stable_sort(out.begin(), out.end(), [&](const DocumentSnapshot &a, const DocumentSnapshot &b) {
        for (const Query::Order &o : order) {
            int c = compare(valueAt(a, o.field), valueAt(b, o.field));
            if (o.descending)
                c = -c;
            if (c)
                return c < 0;
        }
        return false;
    });
    if (!query.startAfter.isEmpty()) {
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&](const DocumentSnapshot &doc) {
                                     // Using <= 0 also drops the cursor position itself. For
                                     // example, ordering by score ascending with cursor [10]
                                     // removes every score of 10 or less.
                                     return comparePositions(doc, query.startAfter) <= 0;
                                 }),
                  out.end());
    }
    // A negative limit is clamped to 0, which gives an empty answer.
    if (query.limit && out.size() > *query.limit)
        out.resize(std::max(0, *query.limit));
    return out;
}

} // namespace backend
