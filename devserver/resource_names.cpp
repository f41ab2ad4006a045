/*
 * Builds and takes apart resource names of one project's default database. The documents root is
 * composed once in the constructor, and each full-name conversion prefixes or compares against it.
 * splitPath breaks relative paths into ids and validates each with isValidId, which ends in
 * validUtf8. The other helpers only cut or join strings at slashes, and comparePaths gives the
 * store's id-by-id order.
 */
#include "resource_names.h"

#include "api_error.h"

namespace devserver {

namespace {

// Well-formed UTF-8: shortest forms only (so that one id has one spelling), no surrogates,
// nothing above U+10FFFF.
bool validUtf8(std::string_view s)
{
    std::size_t i = 0;
    // Reads one code point per pass: the lead byte gives the number of continuation bytes, its
    // payload bits and the least value that form may encode.
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        char32_t point = c;
        char32_t least = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c >> 5) == 6) {
            extra = 1, point = c & 0x1F, least = 0x80;
        } else if ((c >> 4) == 14) {
            extra = 2, point = c & 0x0F, least = 0x800;
        } else if ((c >> 3) == 30) {
            extra = 3, point = c & 0x07, least = 0x10000;
        } else {
            // A continuation byte in lead position, or a lead byte of F8 or above, is refused.
            return false;
        }
        // The whole sequence must fit: for a 3-byte form at i, bytes i to i+2 must exist.
        if (i + extra >= s.size() && extra > 0)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(s[i + k]);
            if ((next >> 6) != 2)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        // Refuses overlong forms (below `least`), values past U+10FFFF and surrogates; e.g. ED A0
        // 80 decodes to 0xD800 and is refused.
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

ResourceNames::ResourceNames(std::string project)
    : _project(std::move(project)),
      _documentsRoot("projects/" + _project + "/databases/(default)/documents")
{
}

std::string ResourceNames::databaseName() const
{
    return "projects/" + _project + "/databases/(default)";
}

std::string ResourceNames::fullName(std::string_view relativePath) const
{
    // An empty relative path names the documents root itself.
    if (relativePath.empty())
        return _documentsRoot;
    std::string out = _documentsRoot;
    out += '/';
    out += relativePath;
    return out;
}

std::string ResourceNames::documentPath(std::string_view fullName) const
{
    // parentPath returns "" only for the root itself, which is not a document, hence the refusal.
    std::string path = parentPath(fullName);
    if (path.empty())
        throw ApiError::invalidArgument("Document name \"" + std::string(fullName)
                                        + "\" lacks a document path.");
    return path;
}

std::string ResourceNames::parentPath(std::string_view fullName) const
{
    // The root itself is a valid query parent, with the empty relative path.
    if (fullName == _documentsRoot)
        return "";
    // The name must continue past the root with a slash and at least one more byte; a bare prefix
    // match such as the root followed by "x" is refused.
    if (fullName.size() <= _documentsRoot.size() + 1
        || fullName.substr(0, _documentsRoot.size()) != _documentsRoot
        || fullName[_documentsRoot.size()] != '/')
        throw ApiError::invalidArgument("Name \"" + std::string(fullName)
                                        + "\" is not a document of database \""
                                        + databaseName() + "\".");
    std::string_view rest = fullName.substr(_documentsRoot.size() + 1);
    // splitPath rejects any invalid id, including the empty one in "a//b" or after a trailing
    // slash; an even id count marks a document, e.g. "guests/g1".
    auto segments = splitPath(rest);
    if (segments.size() % 2 != 0)
        throw ApiError::invalidArgument("Name \"" + std::string(fullName)
                                        + "\" is a collection, not a document.");
    return std::string(rest);
}

bool ResourceNames::isValidId(std::string_view id)
{
    // The limit is 1500 bytes, not characters.
    if (id.empty() || id.size() > 1500 || id == "." || id == ".."
        || id.find('/') != std::string_view::npos)
        return false;
    // Needs at least four bytes, so "__name__" is refused but "___" is not.
    if (id.size() >= 4 && id.substr(0, 2) == "__" && id.substr(id.size() - 2) == "__")
        return false;
    return validUtf8(id);
}

std::vector<std::string> ResourceNames::splitPath(std::string_view relativePath)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // Each pass takes the id up to the next slash, or the rest when there is none; an empty path
    // yields one empty id and is refused.
    while (true) {
        std::size_t slash = relativePath.find('/', start);
        std::string_view id = relativePath.substr(start, slash == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : slash - start);
        if (!isValidId(id))
            throw ApiError::invalidArgument("Invalid document or collection id \""
                                            + std::string(id) + "\".");
        out.emplace_back(id);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return out;
}

std::string ResourceNames::joinPath(const std::vector<std::string> &segments, std::size_t count)
{
    std::string out;
    // Joins at most count leading segments; a count past the list's size joins them all, and zero
    // gives "".
    for (std::size_t i = 0; i < count && i < segments.size(); ++i) {
        if (i)
            out += '/';
        out += segments[i];
    }
    return out;
}

std::string ResourceNames::collectionOf(std::string_view documentPath)
{
    std::size_t slash = documentPath.rfind('/');
    // A path with no slash, such as the top-level document "passes/p1" cut to "passes"... rather,
    // a path like "passes" has the empty root path as its parent.
    return slash == std::string_view::npos ? std::string()
                                           : std::string(documentPath.substr(0, slash));
}

std::string ResourceNames::parentOf(std::string_view collectionPath)
{
    // A collection's parent document is found the same way as a document's collection, by cutting
    // at the last slash: "guests/g1/visits" gives "guests/g1".
    return collectionOf(collectionPath);
}

std::string ResourceNames::lastSegment(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Ids are compared one by one, so "a/b" sorts before "a-c" even though '-' is below '/' as a byte;
// when all shared ids match, the path with fewer ids comes first, and equal paths give 0.
int ResourceNames::comparePaths(std::string_view a, std::string_view b)
{
    while (true) {
        std::size_t sa = a.find('/');
        std::size_t sb = b.find('/');
        std::string_view ia = a.substr(0, sa);
        std::string_view ib = b.substr(0, sb);
        int c = ia.compare(ib);
        if (c != 0)
            return c < 0 ? -1 : 1;
        bool endA = sa == std::string_view::npos;
        bool endB = sb == std::string_view::npos;
        if (endA || endB)
            return endA == endB ? 0 : endA ? -1 : 1;
        a.remove_prefix(sa + 1);
        b.remove_prefix(sb + 1);
    }
}

} // namespace devserver
