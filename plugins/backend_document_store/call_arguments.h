#pragma once

#include "backend/query.h"
#include "backend/write.h"
#include "engine/client/encodable_value.h"

#include <QString>

namespace plugins {

// Reads the document-store bridge's call arguments. Anything missing or of the wrong kind
// throws std::invalid_argument naming it.
class CallArguments
{
public:
    explicit CallArguments(const engine::EncodableValue &arguments);

    QString text(const char *key) const;
    bool flag(const char *key) const;
    QVariantMap map(const char *key) const;
    const engine::EncodableValue *find(const char *key) const;

    static backend::Query query(const engine::EncodableValue &value);
    static QList<backend::Write> writes(const engine::EncodableValue &value);

private:
    const engine::EncodableValue &_arguments;
};

} // namespace plugins
