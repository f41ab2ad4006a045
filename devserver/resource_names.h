#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace devserver {

// Names of the one database this server holds: "projects/{project}/databases/(default)".
// Inside the server a document is known by its path relative to the documents root
// ("passes/p1", "guests/g1/visits/v7"); a collection by the path of its documents' parent
// plus its id ("passes", "guests/g1/visits").
class ResourceNames {
public:
    explicit ResourceNames(std::string project);

    const std::string &project() const { return _project; }
    std::string databaseName() const;
    const std::string &documentsRoot() const { return _documentsRoot; }
    std::string fullName(std::string_view relativePath) const;

    // The relative path of a full document name of this database; throws INVALID_ARGUMENT for
    // anything else (another project or database, a collection, an invalid id).
    std::string documentPath(std::string_view fullName) const;
    // The relative path of a full name of this database's documents root ("") or of a
    // document, as a query parent; throws INVALID_ARGUMENT otherwise.
    std::string parentPath(std::string_view fullName) const;

    // Document and collection ids: not empty, at most 1,500 bytes, no "/", not "." or "..",
    // not of the reserved form __*__, well-formed UTF-8 (no overlong forms, which would
    // give one id two spellings, such as "%C0%AE%C0%AE" for "..").
    static bool isValidId(std::string_view id);
    // Splits a relative path into ids; throws INVALID_ARGUMENT when an id is invalid.
    static std::vector<std::string> splitPath(std::string_view relativePath);
    static std::string joinPath(const std::vector<std::string> &segments, std::size_t count);

    static std::string collectionOf(std::string_view documentPath); // "a/b/c/d" -> "a/b/c"
    static std::string parentOf(std::string_view collectionPath);   // "a/b/c" -> "a/b"
    static std::string lastSegment(std::string_view path);
    // Order of names in the store: id by id, each compared as bytes.
    static int comparePaths(std::string_view a, std::string_view b);

private:
    std::string _project;
    std::string _documentsRoot;
};

} // namespace devserver
