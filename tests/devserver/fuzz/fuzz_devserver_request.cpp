// Fuzz target: whole HTTP requests through the local backend's parser, router and services, in
// process and without a socket. The server is the seeded demo business in a private folder.
// Placeholders in an input are replaced before it is sent, so that mutations of the seeds reach
// the signed-in paths of the store, the search and the pass API: @TOKEN@ (the owner's ID token),
// @STRANGER@ (a second login's), @KEY@ (web API key), @PASSKEY@ (pass API key), @OWNER@ (the
// owner's uid), @PROJECT@, and @LENGTH@ (the byte count after the blank line that ends the
// headers, so that a Content-Length stays right after the others grew). Any answer is a valid
// outcome; a crash, a hang or a 500 is a fault.
#include "auth_api.h"
#include "auth_service.h"
#include "bounded_server.h"
#include "demo_seeder.h"
#include "document_store.h"
#include "firestore_api.h"
#include "http_router.h"
#include "pass_api.h"
#include "resource_names.h"
#include "search_api.h"
#include "search_keys.h"
#include "server_settings.h"
#include "sqlite_db.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace devserver;

void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Everything one server holds, built once for the whole run.
struct Backend
{
    std::filesystem::path dir;
    std::unique_ptr<Database> db;
    std::unique_ptr<ServerSettings> settings;
    std::unique_ptr<ResourceNames> names;
    std::unique_ptr<DocumentStore> store;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<PassApi> passApi;
    std::unique_ptr<FirestoreApi> firestore;
    std::unique_ptr<AuthApi> authApi;
    std::unique_ptr<SearchKeys> searchKeys;
    std::unique_ptr<SearchApi> search;
    HttpRouter router;
    BoundedServer server;
    std::string ownerToken, strangerToken, passKey, ownerUid;

    Backend()
    {
        char pattern[] = "/tmp/kivora-fuzz-devserver-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        dir = pattern;
        db = std::make_unique<Database>((dir / "devserver.sqlite3").string());
        settings = std::make_unique<ServerSettings>(*db, "fuzz-project", "fuzz-key");
        names = std::make_unique<ResourceNames>(settings->project());
        store = std::make_unique<DocumentStore>(*db, *names);
        auth =
            std::make_unique<AuthService>(*db, settings->project(), settings->tokenSecret(), 3600);
        passApi = std::make_unique<PassApi>(*db, *store, *auth);
        DemoSeeder seeder(*db, *store, *auth, *settings, *passApi);
        seeder.seedIfEmpty(dir / "demo-account.json");
        std::ifstream file(dir / "demo-account.json");
        const Json account = Json::parse(file);
        ownerUid = account["owner"]["uid"];
        passKey = account["passApiKey"];
        ownerToken = auth->signIn(account["owner"]["email"], account["owner"]["password"]).idToken;
        strangerToken = auth->signUp("stranger@example.com", "a stranger's password", "").idToken;
        firestore = std::make_unique<FirestoreApi>(*names, *store, *auth, settings->webApiKey());
        authApi = std::make_unique<AuthApi>(*auth, settings->webApiKey(), settings->project());
        searchKeys = std::make_unique<SearchKeys>(settings->searchParentKey());
        searchKeys->issueMissing(*store);
        firestore->setSearchKeys(searchKeys.get());
        search = std::make_unique<SearchApi>(*store, *searchKeys);
        router.add(firestore.get());
        router.add(authApi.get());
        router.add(passApi.get());
        router.add(search.get());
        router.install(server);
    }
    ~Backend()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Backend backend;
    std::string request(reinterpret_cast<const char *>(data), size);
    replaceAll(request, "@TOKEN@", backend.ownerToken);
    replaceAll(request, "@STRANGER@", backend.strangerToken);
    replaceAll(request, "@KEY@", backend.settings->webApiKey());
    replaceAll(request, "@PASSKEY@", backend.passKey);
    replaceAll(request, "@SEARCHKEY@", backend.searchKeys->issue(backend.ownerUid));
    replaceAll(request, "@OWNER@", backend.ownerUid);
    replaceAll(request, "@PROJECT@", backend.settings->project());
    const std::size_t headersEnd = request.find("\r\n\r\n");
    if (headersEnd != std::string::npos)
        replaceAll(request, "@LENGTH@", std::to_string(request.size() - headersEnd - 4));
    const std::string answer = backend.server.answer(request);
    if (answer.rfind("HTTP/1.1 500", 0) == 0) {
        std::fprintf(stderr, "500 for request:\n%s\nanswer:\n%s\n", request.c_str(),
                     answer.c_str());
        __builtin_trap();
    }
    return 0;
}
