#pragma once

#include "document_types.h"

#include <httplib.h>

namespace devserver {

class ResourceNames;
class ValueCodec;

// Write JSON of a commit (and the query-string preconditions and masks of patch and delete)
// to their parsed form. Throws INVALID_ARGUMENT naming what is wrong.
class WriteParser {
public:
    WriteParser(const ResourceNames &names, const ValueCodec &codec);

    Write parse(const Json &write, std::size_t index) const;
    Precondition precondition(const Json &in, const std::string &what) const;
    // currentDocument.exists / currentDocument.updateTime from a query string.
    Precondition precondition(const httplib::Request &request) const;
    // The repeated query parameter `name` (e.g. "updateMask.fieldPaths"); nullopt when absent.
    static std::optional<std::vector<FieldPath>> fieldPaths(const httplib::Request &request,
                                                            const std::string &name);
    static std::vector<FieldPath> fieldPaths(const Json &mask, const std::string &what);

private:
    FieldTransform transform(const Json &in, const std::string &what) const;

    const ResourceNames &_names;
    const ValueCodec &_codec;
};

} // namespace devserver
