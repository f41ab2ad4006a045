#pragma once

#include "document_types.h"

#include <optional>

namespace devserver {

// The content a write gives a document: replacement, masked update (a masked path absent from
// the write's fields is deleted) and then the field transforms, in order.
class DocumentWriter {
public:
    // `current` is nullopt when the document does not exist. Appends one result per transform.
    static Json apply(const std::optional<Json> &current, const Write &write,
                      std::int64_t commitMicros, std::vector<Json> &transformResults);

private:
    static Json transformed(const Json *current, const FieldTransform &transform,
                            std::int64_t commitMicros);
};

} // namespace devserver
