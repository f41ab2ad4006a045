/*
 * Keeps the search tables in step with the members collection. add drops a document's old rows and
 * inserts new ones, remove deletes them by the document's row id, and createSchema builds the
 * tables and fills them once. Each member gets an account number from search_accounts and a
 * template slot from search_slots. Together with a sequence, these form one row id, which is
 * shared by the member's search_members order row and its search_words full-text row. accountRange
 * and slotRange give the row-id intervals that a search is confined to.
 */
#include "search_rows.h"

#include "resource_names.h"
#include "timestamp.h"
#include "value_codec.h"

#include <cctype>
#include <stdexcept>

namespace devserver {

namespace {

constexpr const char *kMembers = "members";

// Values are one-member objects keyed by their kind, so the string is the first member's value.
// The pointer returned lives as long as `fields` does; it is null when the key is missing or holds
// another kind.
const std::string *textOf(const Json &fields, const char *key)
{
    auto it = fields.find(key);
    if (it == fields.end() || ValueCodec::kindOf(*it) != ValueCodec::Kind::String)
        return nullptr;
    return &it->begin().value().get_ref<const std::string &>();
}

// The searched fields' texts, lower case (ASCII, as the search compares them), one a line.
std::string searchText(const Json &fields)
{
    std::string out;
    // The field order is fixed and each text ends in a newline, so a search word without a newline
    // cannot match across two fields.
    for (const char *key : {"name", "email", "phone"}) {
        if (const std::string *text = textOf(fields, key))
            out += SearchRows::lowerAscii(*text) + '\n';
    }
    return out;
}

// Returns the first column of the first row, or none when there is no row or the value is NULL.
// For example, max(rowid) over no rows is NULL and so gives none.
std::optional<std::int64_t> single(Statement &&select)
{
    if (!select.step() || select.columnIsNull(0))
        return std::nullopt;
    return select.columnInt(0);
}

// "created" in milliseconds (an integer or a timestamp), or 0.
std::int64_t createdMillis(const Json &fields)
{
    // For a timestamp with seconds 1 and nanos 500000000, the result is 1000 + 500 = 1500. A
    // timestamp that does not parse, or a value of any other kind, gives 0.
    auto it = fields.find("created");
    if (it == fields.end())
        return 0;
    if (ValueCodec::kindOf(*it) == ValueCodec::Kind::Integer)
        return ValueCodec::integerOf(*it);
    if (ValueCodec::kindOf(*it) == ValueCodec::Kind::Timestamp) {
        auto t = Timestamp::parse(it->begin().value().get<std::string>());
        return t ? t->seconds * 1000 + t->nanos / 1000000 : 0;
    }
    return 0;
}

} // namespace

std::string SearchRows::lowerAscii(std::string text)
{
    // Each byte is cast to unsigned char before tolower, because a negative char argument is
    // undefined for tolower.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

SearchRows::Range SearchRows::accountRange(std::int64_t account)
{
    // Account n starts at n << 43, so account 1 covers 2^43 through 2^44 - 1 across every slot and
    // sequence.
    const std::int64_t first = account << (kSlotBits + kSequenceBits);
    return {first, first + (std::int64_t(1) << (kSlotBits + kSequenceBits)) - 1};
}

SearchRows::Range SearchRows::slotRange(std::int64_t account, std::int64_t slot)
{
    // The slot bits sit just above the sequence bits. Account 1, slot 2 starts at 2^43 + 2^32 and
    // spans 2^31 ids.
    const std::int64_t first = accountRange(account).first | (slot << kSequenceBits);
    return {first, first + (std::int64_t(1) << kSequenceBits) - 1};
}

void SearchRows::createSchema(Database &db)
{
    // The tables of an earlier layout (one text and order row per member under its document's
    // row id) are replaced; the new ones are filled once from the stored members below. The
    // text is already in lower case, so the trigram index compares it as it is: a word of
    // three characters or more then matches exactly where it occurs in the text.
    db.exec("DROP TABLE IF EXISTS search_text;"
            "DROP TABLE IF EXISTS search_text_filled;"
            "DROP TABLE IF EXISTS search_order;"
            "DROP TABLE IF EXISTS search_order_filled;"
            "CREATE TABLE IF NOT EXISTS search_accounts(id INTEGER PRIMARY KEY,"
            " user_id TEXT NOT NULL UNIQUE);"
            "CREATE TABLE IF NOT EXISTS search_slots(account INTEGER NOT NULL,"
            " template TEXT NOT NULL, slot INTEGER NOT NULL, PRIMARY KEY(account, template));"
            "CREATE TABLE IF NOT EXISTS search_members(account INTEGER NOT NULL,"
            " slot INTEGER NOT NULL, created INTEGER NOT NULL, object_id TEXT NOT NULL,"
            " document_row INTEGER NOT NULL);"
            "CREATE INDEX IF NOT EXISTS search_members_by_account ON search_members(account,"
            " created DESC, object_id, document_row);"
            "CREATE INDEX IF NOT EXISTS search_members_by_slot ON search_members(account, slot,"
            " created DESC, object_id, document_row);"
            "CREATE INDEX IF NOT EXISTS search_members_by_document"
            " ON search_members(document_row);"
            "CREATE VIRTUAL TABLE IF NOT EXISTS search_words USING fts5(text,"
            " tokenize = 'trigram case_sensitive 1');"
            "CREATE TABLE IF NOT EXISTS search_rows_filled(done INTEGER);");
    // The marker row makes the fill happen once per database, so later starts return here.
    if (db.prepare("SELECT 1 FROM search_rows_filled").step())
        return;
    // The fill and its marker commit together. If the process is killed midway, the partial rows
    // roll back and the next start fills again from scratch.
    Transaction transaction(db);
    Statement documents =
        db.prepare("SELECT rowid, path, fields FROM documents WHERE collection_path = ?1");
    documents.bind(1, kMembers);
    while (documents.step())
        insert(db, documents.columnInt(0), documents.columnText(1),
               Json::parse(documents.columnText(2)));
    db.exec("INSERT INTO search_rows_filled(done) VALUES(1)");
    transaction.commit();
}

void SearchRows::add(Database &db, const std::string &collectionPath, const std::string &path,
                     const Json &fields)
{
    // Only documents directly in the members collection are indexed.
    if (collectionPath != kMembers)
        return;
    // Removing first makes add replace the rows, so a changed member may move to another account
    // or slot.
    remove(db, path);
    std::optional<std::int64_t> row =
        single(std::move(db.prepare("SELECT rowid FROM documents WHERE path = ?1").bind(1, path)));
    if (row)
        insert(db, *row, path, fields);
}

void SearchRows::remove(Database &db, const std::string &path)
{
    // Before the document's row goes: its row id names the member's rows.
    db.prepare("DELETE FROM search_words WHERE rowid IN (SELECT m.rowid FROM search_members m"
               " JOIN documents d ON m.document_row = d.rowid WHERE d.path = ?1)")
        .bind(1, path)
        .run();
    // This runs after search_words, because those rows are found through the member rows deleted
    // here.
    db.prepare("DELETE FROM search_members WHERE document_row IN (SELECT rowid FROM documents"
               " WHERE path = ?1)")
        .bind(1, path)
        .run();
}

std::optional<std::int64_t> SearchRows::account(Database &db, const std::string &userId)
{
    return single(
        std::move(db.prepare("SELECT id FROM search_accounts WHERE user_id = ?1").bind(1, userId)));
}

std::optional<std::int64_t> SearchRows::slot(Database &db, std::int64_t account,
                                             const std::string &templateKey)
{
    return single(
        std::move(db.prepare("SELECT slot FROM search_slots WHERE account = ?1 AND template = ?2")
                      .bind(1, account)
                      .bind(2, templateKey)));
}

void SearchRows::insert(Database &db, std::int64_t documentRow, const std::string &path,
                        const Json &fields)
{
    // A member without a "userId" text is no search's hit: every search names its accounts.
    const std::string *userId = textOf(fields, "userId");
    if (!userId)
        return;
    // INSERT OR IGNORE keeps an existing account's number, so the select that follows reads the
    // number whether the account is new or old.
    db.prepare("INSERT OR IGNORE INTO search_accounts(user_id) VALUES(?1)").bind(1, *userId).run();
    const std::int64_t accountNumber = *account(db, *userId);
    // Account numbers must fit in 20 bits so that 20 + 12 + 31 = 63 bits keep the row id a
    // positive int64.
    if (accountNumber >= (std::int64_t(1) << kAccountBits))
        throw std::runtime_error("the search index holds too many accounts");
    std::int64_t slotNumber = 0;
    if (const std::string *templateId = textOf(fields, "templateId")) {
        // Lowercasing makes templates that differ only in ASCII case share one slot.
        const std::string key = lowerAscii(*templateId);
        std::optional<std::int64_t> known = slot(db, accountNumber, key);
        if (!known) {
            // A new template gets one more than the account's highest slot, so the first one is 1
            // and slot 0 stays for members without a templateId text.
            known = single(std::move(db.prepare("SELECT coalesce(max(slot), 0) + 1 FROM"
                                                " search_slots WHERE account = ?1")
                                         .bind(1, accountNumber)));
            // Slots run from 0 to 4095 in 12 bits.
            if (*known >= (std::int64_t(1) << kSlotBits))
                throw std::runtime_error("the search index holds too many templates of an account");
            db.prepare("INSERT INTO search_slots(account, template, slot) VALUES(?1, ?2, ?3)")
                .bind(1, accountNumber)
                .bind(2, key)
                .bind(3, *known)
                .run();
        }
        slotNumber = *known;
    }
    const Range range = slotRange(accountNumber, slotNumber);
    // The next sequence is one past the highest row id in the range, so an id freed below that
    // highest one is not reused.
    std::optional<std::int64_t> top = single(
        std::move(db.prepare("SELECT max(rowid) FROM search_members WHERE rowid BETWEEN ?1 AND ?2")
                      .bind(1, range.first)
                      .bind(2, range.last)));
    const std::int64_t row = top ? *top + 1 : range.first;
    // A slot runs out after 2^31 sequences.
    if (row > range.last)
        throw std::runtime_error("the search index's rows of a template are used up");
    // The created, object_id and document_row columns feed the order indexes, which list a range's
    // members newest first.
    db.prepare("INSERT INTO search_members(rowid, account, slot, created, object_id, document_row)"
               " VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, row)
        .bind(2, accountNumber)
        .bind(3, slotNumber)
        .bind(4, createdMillis(fields))
        .bind(5, ResourceNames::lastSegment(path))
        .bind(6, documentRow)
        .run();
    // This row uses the same row id as the order row, so a full-text match limited to a row-id
    // range hits only that account or slot.
    db.prepare("INSERT INTO search_words(rowid, text) VALUES(?1, ?2)")
        .bind(1, row)
        .bind(2, searchText(fields))
        .run();
}

} // namespace devserver
