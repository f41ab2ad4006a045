// kivora-devserver: the local stand-in for the program's outside services, on 127.0.0.1 only.
//
//   kivora-devserver --data DIR [--port N] [--seed-demo] [--project ID] [--web-api-key KEY]
//                    [--token-lifetime SECONDS] [--refresh-token-lifetime SECONDS]
//                    [--test-open-rules] [--test-faults]
//   kivora-devserver --help
//
//   --help                print the usage below on standard output and exit (status 0).
//   --data DIR            folder for all state (created if missing, mode 0700): the SQLite
//                         database devserver.sqlite3 (WAL) and, after seeding, demo-account.json.
//   --port N              TCP port on 127.0.0.1; 0 (the default) picks a free one.
//   --seed-demo           on an empty DIR, create the demo business and write its generated
//                         credentials to DIR/demo-account.json (mode 0600); ignored when DIR
//                         already holds data.
//   --project ID          project id of the document names (default: the one DIR was created
//                         with, else "kivora-desk").
//   --web-api-key KEY     fix the project's web API key (default: generated once per DIR).
//   --token-lifetime S    lifetime of ID tokens in seconds (default 3600; tests shorten it).
//   --refresh-token-lifetime S
//                         lifetime of refresh tokens from their sign-in (default 30 days).
//   --test-open-rules     every signed-in login may read and write every document (the store's
//                         security rules are off), for the store protocol tests; never for
//                         normal runs.
//   --test-faults         serve POST /__test__/faults, which arms failures for tests
//                         (devserver/test_faults.h), and takes "Bearer owner" as the store's
//                         administrator (as its emulator does); never for normal runs.
//
// Standard output carries exactly one line, "listening on http://127.0.0.1:PORT", once requests
// are accepted; everything else goes to standard error. SIGTERM or SIGINT stops the server
// cleanly (exit status 0). Services, all on the one port:
//   /v1/projects/{project}/databases/(default)/documents...   document store REST
//   /identitytoolkit.googleapis.com/v1/accounts:...           authentication
//   /securetoken.googleapis.com/v1/token                      token refresh
//   /api/...                                                  pass web API
//   /1/indexes/{index}/query                                  search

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
#include "test_faults.h"
#include "value_order.h"

#include <httplib.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

struct Options {
    std::string dataDir;
    int port = 0;
    bool seedDemo = false;
    std::string project;
    std::string webApiKey;
    std::int64_t tokenLifetime = 3600;
    std::int64_t refreshLifetime = devserver::AuthService::kDefaultRefreshLifetime;
    bool testFaults = false;
    bool testOpenRules = false;
};

const char *const kUsage =
    "usage: kivora-devserver --data DIR [--port N] [--seed-demo] [--project ID]\n"
    "                        [--web-api-key KEY] [--token-lifetime SECONDS]\n"
    "                        [--refresh-token-lifetime SECONDS] [--test-open-rules]\n"
    "                        [--test-faults]\n"
    "       kivora-devserver --help\n"
    "\n"
    "The local stand-in for the desk's outside services (document store, authentication,\n"
    "pass web API, search), on 127.0.0.1 only.\n"
    "\n"
    "  --data DIR            folder for all state (created if missing, mode 0700)\n"
    "  --port N              TCP port on 127.0.0.1; 0 (the default) picks a free one\n"
    "  --seed-demo           on an empty DIR, create the demo business and write its\n"
    "                        generated credentials to DIR/demo-account.json (mode 0600)\n"
    "  --project ID          project id of the document names (default: the one DIR was\n"
    "                        created with, else \"kivora-desk\")\n"
    "  --web-api-key KEY     fix the project's web API key (default: generated once per DIR)\n"
    "  --token-lifetime S    lifetime of ID tokens in seconds (default 3600)\n"
    "  --refresh-token-lifetime S\n"
    "                        lifetime of refresh tokens from their sign-in (default 30 days)\n"
    "  --test-open-rules     tests only: every signed-in login may read and write every\n"
    "                        document\n"
    "  --test-faults         tests only: serve POST /__test__/faults and take \"Bearer owner\"\n"
    "                        as the store's administrator\n"
    "  --help                print this and exit\n";

[[noreturn]] void usage(const std::string &problem)
{
    std::cerr << "kivora-devserver: " << problem << "\n" << kUsage;
    std::exit(2);
}

std::int64_t number(const std::string &text, const std::string &flag, std::int64_t min,
                    std::int64_t max)
{
    try {
        std::size_t used = 0;
        long long v = std::stoll(text, &used);
        if (used == text.size() && v >= min && v <= max)
            return v;
    } catch (const std::exception &) {
    }
    usage(flag + " takes a number from " + std::to_string(min) + " to " + std::to_string(max));
}

Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (arg == "--data")
            options.dataDir = value();
        else if (arg == "--port")
            options.port = static_cast<int>(number(value(), arg, 0, 65535));
        else if (arg == "--seed-demo")
            options.seedDemo = true;
        else if (arg == "--project")
            options.project = value();
        else if (arg == "--web-api-key")
            options.webApiKey = value();
        else if (arg == "--token-lifetime")
            options.tokenLifetime = number(value(), arg, 1, 86400 * 30);
        else if (arg == "--refresh-token-lifetime")
            options.refreshLifetime = number(value(), arg, 1, 86400 * 365);
        else if (arg == "--test-open-rules")
            options.testOpenRules = true;
        else if (arg == "--test-faults")
            options.testFaults = true;
        else
            usage("unknown argument " + arg);
    }
    if (options.dataDir.empty())
        usage("--data is required");
    if (!options.project.empty() && !devserver::ResourceNames::isValidId(options.project))
        usage("invalid --project");
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace devserver;
    Options options = parse(argc, argv);

    // Everything the server creates (database, secrets, demo credentials) is private to the user.
    ::umask(077);
    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (!std::filesystem::is_directory(options.dataDir)) {
        std::cerr << "kivora-devserver: cannot create " << options.dataDir << "\n";
        return 1;
    }

    // Signals are taken by one waiting thread, so that none interrupts a request mid-way.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        const std::filesystem::path dir(options.dataDir);
        Database db((dir / "devserver.sqlite3").string());
        ServerSettings settings(db, options.project, options.webApiKey);
        ResourceNames names(settings.project());
        DocumentStore store(db, names);
        AuthService auth(db, settings.project(), settings.tokenSecret(), options.tokenLifetime,
                         options.refreshLifetime);
        auth.bindEarlierEmployees([&store](const std::string &email) -> std::optional<std::string> {
            const auto key = ValueOrder::equalityKey(Json{{"stringValue", email}});
            for (const StoredDocument &record : store.findEqual("employees", {{"email", *key}})) {
                const auto owner = record.fields.find("mainUserId");
                if (owner != record.fields.end() && owner->contains("stringValue"))
                    return (*owner)["stringValue"].get<std::string>();
            }
            return std::nullopt;
        });
        PassApi passApi(db, store, auth);
        if (options.seedDemo) {
            DemoSeeder seeder(db, store, auth, settings, passApi);
            seeder.seedIfEmpty(dir / "demo-account.json");
        }

        // Keys are issued where the rules hold; with the open rules (the store protocol tests)
        // documents stay exactly as written, and the project's key searches unbound.
        SearchKeys searchKeys(settings.searchParentKey());
        FirestoreApi firestore(names, store, auth, settings.webApiKey(),
                               options.testOpenRules);
        if (!options.testOpenRules) {
            searchKeys.issueMissing(store);
            firestore.setSearchKeys(&searchKeys);
        }
        AuthApi authApi(auth, settings.webApiKey(), settings.project());
        SearchApi search(store, searchKeys,
                         options.testOpenRules ? settings.webApiKey() : std::string());
        HttpRouter router;
        TestFaults faults;
        if (options.testFaults) {
            firestore.setTestFaults(&faults);
            passApi.setTestFaults(&faults);
            router.add(&faults);
        }
        router.add(&firestore);
        router.add(&authApi);
        router.add(&passApi);
        router.add(&search);

        BoundedServer server;
        router.install(server);
        int port = options.port;
        if (port == 0) {
            port = server.bind_to_any_port("127.0.0.1");
            if (port <= 0) {
                std::cerr << "kivora-devserver: cannot bind 127.0.0.1\n";
                return 1;
            }
        } else if (!server.bind_to_port("127.0.0.1", port)) {
            std::cerr << "kivora-devserver: cannot bind 127.0.0.1:" << port << "\n";
            return 1;
        }
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        passApi.setSiteAddress(base);

        std::thread signalWaiter([&server, stopSignals] {
            int received = 0;
            sigwait(&stopSignals, &received);
            server.shutdown();
        });
        std::cout << "listening on " << base << std::endl;
        server.serve();
        // Wakes the waiter when listening ended for another reason than a signal.
        pthread_kill(signalWaiter.native_handle(), SIGTERM);
        signalWaiter.join();
        std::cerr << "kivora-devserver: stopped" << std::endl;
    } catch (const std::exception &error) {
        std::cerr << "kivora-devserver: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
