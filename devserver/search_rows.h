#pragma once

#include "document_types.h"
#include "sqlite_db.h"

#include <cstdint>
#include <optional>
#include <string>

namespace devserver {

// The search's own rows of each member that has a "userId" text: a trigram full-text row of its
// searched text ("name", "email", "phone", ASCII lower case, one a line) and an order row
// (created, objectID, the document's row), both under one row id that groups the member by
// account and template:
//
//   row id = account number << 43 | template slot << 31 | sequence
//
// so that the members of one account, or of one account and one template, are one range of row
// ids. A full-text match limited to that range is then the search's hits of the account (and
// template), counted without reading any other row. Template slots are per account and keyed
// by the "templateId" text in ASCII lower case, as facet values compare; slot 0 holds members
// whose "templateId" is not a text.
//
// Kept by DocumentStore in the transaction of each write (add, remove), under the database's
// mutex.
class SearchRows
{
public:
    static constexpr int kSequenceBits = 31;
    static constexpr int kSlotBits = 12;
    static constexpr int kAccountBits = 20;

    struct Range
    {
        std::int64_t first = 0;
        std::int64_t last = -1; // inclusive; an empty range has last < first
    };

    // Creates the tables and fills them once from the stored members.
    static void createSchema(Database &db);
    static void add(Database &db, const std::string &collectionPath, const std::string &path,
                    const Json &fields);
    static void remove(Database &db, const std::string &path);

    // The number of an account, or none when it has no indexed member.
    static std::optional<std::int64_t> account(Database &db, const std::string &userId);
    // The slot of a template of an account (`templateKey` in lower case), or none.
    static std::optional<std::int64_t> slot(Database &db, std::int64_t account,
                                            const std::string &templateKey);
    static Range accountRange(std::int64_t account);
    static Range slotRange(std::int64_t account, std::int64_t slot);

    static std::string lowerAscii(std::string text);

private:
    static void insert(Database &db, std::int64_t documentRow, const std::string &path,
                       const Json &fields);
};

} // namespace devserver
