#pragma once

#include "engine/client/encodable_value.h"

#include <QVariant>
#include <QVariantMap>

namespace engine {

// The standard codec's values as QVariant and back: null, bool, integers (of any width, always
// read back as qint64), double, text, bytes, lists and text-keyed maps. A codec's own custom
// values (and any Qt type it gives a meaning, such as QDateTime) are left to its CustomValues.
// Stateless apart from the CustomValues, which must outlive this object.
class EncodableVariant
{
public:
    class CustomValues
    {
    public:
        virtual ~CustomValues() = default;
        // A value of no standard type: its encoded form, or std::invalid_argument with the
        // reason.
        virtual EncodableValue toEncodable(const QVariant &value) const = 0;
        // A custom encoded value as QVariant, or std::invalid_argument with the reason.
        virtual QVariant toVariant(const CustomEncodableValue &value) const = 0;
    };

    explicit EncodableVariant(const CustomValues &custom)
        : _custom(custom)
    {}

    // An invalid QVariant and a null one both encode as null. Throws std::invalid_argument.
    EncodableValue toEncodable(const QVariant &value) const;
    EncodableValue toEncodable(const QVariantMap &map) const;
    // Null decodes as QVariant::fromValue(nullptr). Throws std::invalid_argument for a map key
    // that is not a text and for what the CustomValues refuse.
    QVariant toVariant(const EncodableValue &value) const;

private:
    const CustomValues &_custom;
};

} // namespace engine
