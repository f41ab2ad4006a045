/*
 * Converts values between QVariant and the codec's EncodableValue, recursing through lists and
 * maps in both directions. toEncodable dispatches on the variant's meta type and hands anything it
 * does not know to the CustomValues. toVariant visits the encoded alternative and mirrors the same
 * mapping. Because the two directions recurse element by element, a refusal by the CustomValues or
 * a non-text key deep inside a tree throws out of the outermost call. Nothing is kept between
 * calls apart from the CustomValues reference.
 */
#include "engine/variant/encodable_variant.h"

#include <QByteArray>

#include <stdexcept>

namespace engine {

// Each value is converted in full, including anything nested inside it, before it is placed under
// its key, which is the UTF-8 form of the QString.
EncodableValue EncodableVariant::toEncodable(const QVariantMap &map) const
{
    EncodableMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.emplace(it.key().toStdString(), toEncodable(it.value()));
    return out;
}

EncodableValue EncodableVariant::toEncodable(const QVariant &value) const
{
    // An invalid QVariant has no usable type, so it is tested before the switch and treated like
    // an explicit null.
    const int type = value.userType();
    if (!value.isValid() || type == QMetaType::Nullptr)
        return {};
    switch (type) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every width is widened to int64; toVariant gives it back as qint64, so an Int of 5
        // returns as a qint64 of 5, not as an int.
        return static_cast<int64_t>(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return EncodableBytes(bytes.begin(), bytes.end());
    }
    // A string list goes through toList, so each of its entries is encoded as a text inside an
    // ordinary list.
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        EncodableList list;
        const QVariantList items = value.toList();
        list.reserve(items.size());
        for (const QVariant &item : items)
            list.push_back(toEncodable(item));
        return list;
    }
    case QMetaType::QVariantMap:
        return toEncodable(value.toMap());
    default:
        break;
    }
    // Any other type, such as a QDateTime, is left to the CustomValues, which throw
    // std::invalid_argument when they give it no meaning.
    return _custom.toEncodable(value);
}

QVariant EncodableVariant::toVariant(const EncodableValue &value) const
{
    return std::visit(
        [this](const auto &v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                // The result is a valid QVariant holding nullptr, and toEncodable maps it back to
                // null.
                return QVariant::fromValue(nullptr);
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>) {
                return v;
            } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
                // Both integer widths come back as qint64.
                return static_cast<qint64>(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return QString::fromStdString(v);
            } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                return QByteArray(reinterpret_cast<const char *>(v.data()),
                                  static_cast<qsizetype>(v.size()));
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                QVariantList list;
                list.reserve(static_cast<qsizetype>(v.size()));
                for (const auto &item : v)
                    list.append(toVariant(item));
                return list;
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                QVariantMap map;
                for (const auto &[key, item] : v) {
                    // Only text keys can become QString keys. The first key of another type
                    // throws, and the partly built map is discarded.
                    const auto *text = key.template getIf<std::string>();
                    if (!text)
                        throw std::invalid_argument("a map key that is not a text");
                    map.insert(QString::fromStdString(*text), toVariant(item));
                }
                return map;
            } else {
                // The remaining alternative is passed to the CustomValues, which turn it back into
                // a Qt type or throw.
                return _custom.toVariant(v);
            }
        },
        value.variant());
}

} // namespace engine
