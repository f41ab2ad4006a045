/*
 * Qt Test suite that loads the test application through EngineViewController and checks the
 * engine's side of the contract. Entry arguments must arrive unchanged, and broken libraries must
 * be refused with a warning and no engine or view. Registrars must be unique per plugin name, and
 * the next-frame callback must fire once. Method and event channels must work between host and
 * application messengers. Tests read what the application saw through appState(), which resolves
 * kivora_test_app_state from the same library. Clearing calls before a controller is built lets
 * each test wait for a fresh "register,main".
 */
#include "engine/client/engine_project.h"
#include "engine/client/engine_view_controller.h"
#include "engine/client/event_channel.h"
#include "engine/client/method_channel.h"
#include "test_app/test_app_state.h"

#include <QLibrary>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>
#include <thread>

using namespace engine;

namespace {

// Takes everything before the last '/' of the library path as the project folder, e.g.
// "/x/data/app.so" gives "/x/data"; the arguments are moved into the project as entry arguments.
EngineProject projectFor(const char *library, std::vector<std::string> arguments = {})
{
    // The library's own data folder, as an absolute path: used as it stands.
    QString folder = QString::fromUtf8(library).section(QLatin1Char('/'), 0, -2);
    EngineProject project(folder.toStdWString());
    project.setEntrypointArguments(std::move(arguments));
    return project;
}

// Returns null when the library cannot be loaded or lacks the symbol; tests call it again after
// each controller rather than caching the pointer.
TestAppState *appState()
{
    QLibrary library(QString::fromUtf8(TEST_APP_LIBRARY));
    auto state = reinterpret_cast<TestAppStateFunction>(library.resolve("kivora_test_app_state"));
    return state ? state() : nullptr;
}

// A controller whose application has run its entry (so its channels are set up).
std::unique_ptr<EngineViewController> startedApp()
{
    // Clearing calls means the wait below only succeeds once this controller's load has run both
    // register and main.
    if (TestAppState *earlier = appState())
        earlier->calls.clear();
    auto controller = std::make_unique<EngineViewController>(100, 100, projectFor(TEST_APP_LIBRARY));
    (void)QTest::qWaitFor([] { return appState() && appState()->calls == "register,main"; }, 10000);
    return controller;
}

// Returns an empty optional if no reply arrives within 10 s, which is why callers check the
// optional before its kind.
std::optional<MethodResponse> callAndWait(const MethodChannel &channel, const std::string &method,
                                          EncodableValue arguments = {})
{
    std::optional<MethodResponse> response;
    channel.invokeMethod(method, std::move(arguments),
                         [&](const MethodResponse &r) { response = r; });
    (void)QTest::qWaitFor([&] { return response.has_value(); }, 10000);
    return response;
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows cover no arguments, an empty string in the middle that must be neither dropped nor
    // shifted, and non-ASCII text that must survive as UTF-8.
    void loadsTheApplicationAndHandsItTheArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList();
        QTest::newRow("empty kept in place") << QStringList{"--a", "", "b"};
        QTest::newRow("non-ASCII") << QStringList{"Žaklina", "日本", "emoji 🎫"};
    }

    void loadsTheApplicationAndHandsItTheArguments()
    {
        QFETCH(QStringList, arguments);
        // Converted to UTF-8 std::string because the application records the char strings it
        // received, and the comparison below is byte for byte.
        std::vector<std::string> utf8;
        for (const auto &a : arguments)
            utf8.push_back(a.toStdString());
        if (TestAppState *earlier = appState())
            earlier->calls.clear();
        EngineViewController controller(800, 600, projectFor(TEST_APP_LIBRARY, utf8));
        QVERIFY(controller.engine());
        QVERIFY(controller.view());
        TestAppState *state = appState();
        QVERIFY(state);
        // QTRY because the application's entry may run after the constructor has returned.
        QTRY_COMPARE(QString::fromStdString(state->calls), QStringLiteral("register,main"));
        QCOMPARE(state->arguments, utf8);
    }

    void refusesABrokenApplicationLibrary_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/data/app.so")
                                 << QStringLiteral("does not exist");
        QTest::newRow("no entry") << QString::fromUtf8(NO_ENTRY_LIBRARY)
                                  << QStringLiteral("kivora_app_main");
    }

    // Uses the C API directly so the null engine and view can be seen. The warning must start with
    // "Engine: " and contain the row's text: "does not exist" for a missing file, the entry symbol
    // name for the library without one. The controller itself is still created and must be
    // destroyed.
    void refusesABrokenApplicationLibrary()
    {
        QFETCH(QString, library);
        QFETCH(QString, message);
        std::wstring path = library.toStdWString();
        // Zero-initialised so only the library path is set; path must outlive the Create call
        // because c_str points into it.
        KivoraEngineProperties properties{};
        properties.app_library_path = path.c_str();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Engine: .*") + message));
        KivoraViewControllerRef controller = KivoraViewControllerCreate(&properties, 100, 100);
        QVERIFY(controller);
        QVERIFY(!KivoraViewControllerGetEngine(controller));
        QVERIFY(!KivoraViewControllerGetView(controller));
        KivoraViewControllerDestroy(controller);
    }

    // Asking twice for one name must give the same registrar, another name a different one, and a
    // registrar's view is the controller's view.
    void oneRegistrarPerPluginName()
    {
        EngineViewController controller(100, 100, projectFor(TEST_APP_LIBRARY));
        auto a = KivoraEngineGetPluginRegistrar(controller.engine(), "window_manager");
        auto b = KivoraEngineGetPluginRegistrar(controller.engine(), "window_manager");
        auto c = KivoraEngineGetPluginRegistrar(controller.engine(), "system_tray");
        QVERIFY(a && a == b);
        QVERIFY(c && c != a);
        QCOMPARE(KivoraPluginRegistrarGetView(a), controller.view());
    }

    void nextFrameCallbackRunsOnceAfterAFrame()
    {
        EngineViewController controller(320, 200, projectFor(TEST_APP_LIBRARY));
        int calls = 0;
        controller.setNextFrameCallback([](void *data) { ++*static_cast<int *>(data); }, &calls);
        QTest::qWait(50);
        // The view is never shown, so only forceRedraw produces frames here.
        QCOMPARE(calls, 0); // nothing drew a frame yet: the view is hidden
        controller.forceRedraw();
        QTRY_COMPARE(calls, 1);
        QVERIFY(appState()->paints > 0); // the application's root was part of that frame
        // A second frame must not call again: the callback is one-shot.
        controller.forceRedraw();
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }

    void methodCallsBetweenTheTwoEnds()
    {
        auto controller = startedApp();
        QCOMPARE(appState()->calls, std::string("register,main"));
        // The host end uses the messenger of a registrar named "test", while the application's
        // handler listens on "test/echo" through its own context.
        BinaryMessenger host(KivoraPluginRegistrarGetMessenger(
            KivoraEngineGetPluginRegistrar(controller->engine(), "test")));
        MethodChannel echo(host, "test/echo");

        EncodableValue document(EncodableMap{{EncodableValue("id"), EncodableValue("p1")},
                                             {EncodableValue("n"), EncodableValue(int64_t(5))}});
        auto answer = callAndWait(echo, "echo", document);
        QVERIFY(answer && answer->kind == MethodResponse::Kind::Success);
        QVERIFY(answer->result == document);

        auto failure = callAndWait(echo, "fail", int32_t(7));
        QVERIFY(failure && failure->kind == MethodResponse::Kind::Error);
        QCOMPARE(failure->errorCode, std::string("failed"));
        QCOMPARE(failure->errorMessage.value_or(""), std::string("as asked"));
        QVERIFY(failure->errorDetails == EncodableValue(int32_t(7)));

        auto unknown = callAndWait(echo, "nope");
        QVERIFY(unknown && unknown->kind == MethodResponse::Kind::NotImplemented);

        // The application returns without answering, and the engine then replies with error
        // "no_answer", so the caller is never left waiting.
        auto dropped = callAndWait(echo, "drop");
        QVERIFY(dropped && dropped->kind == MethodResponse::Kind::Error);
        QCOMPARE(dropped->errorCode, std::string("no_answer"));

        // A channel with no handler on the application side is answered as not implemented.
        auto nobody = callAndWait(MethodChannel(host, "test/nobody"), "anything");
        QVERIFY(nobody && nobody->kind == MethodResponse::Kind::NotImplemented);

        // A message the sender encoded wrongly is answered with a decoding error.
        std::optional<MethodResponse> garbled;
        // Sent raw, past the codec: 0x07 is the text type and its size byte claims nine bytes
        // where one follows, so the method name cannot be decoded.
        const uint8_t junk[] = {0x07, 0x09, 'x'};
        host.send("test/echo", junk, [&](std::span<const uint8_t> r) {
            // decodeResponse turns undecodable replies into an Error response rather than
            // throwing, so this callback cannot throw.
            garbled = StandardMethodCodec::instance().decodeResponse(r);
        });
        QTRY_VERIFY(garbled.has_value());
        QCOMPARE(garbled->errorCode, std::string("decode_error"));
    }

    void sendsFromAnotherThreadReplyOnTheMainThread()
    {
        auto controller = startedApp();
        QCOMPARE(appState()->calls, std::string("register,main"));
        BinaryMessenger host(KivoraPluginRegistrarGetMessenger(
            KivoraEngineGetPluginRegistrar(controller->engine(), "test")));
        MethodChannel echo(host, "test/echo");
        std::thread::id replyThread;
        bool replied = false;
        // The worker is joined before waiting, so the reply can only be delivered by the main
        // thread's event loop that QTRY_VERIFY spins; the thread id proves it.
        std::thread worker([&] {
            echo.invokeMethod("echo", "from a worker", [&](const MethodResponse &r) {
                replyThread = std::this_thread::get_id();
                replied = r.kind == MethodResponse::Kind::Success;
            });
        });
        worker.join();
        QTRY_VERIFY(replied);
        QCOMPARE(replyThread, std::this_thread::get_id());
    }

    void eventStreams()
    {
        auto controller = startedApp();
        QCOMPARE(appState()->calls, std::string("register,main"));
        BinaryMessenger host(KivoraPluginRegistrarGetMessenger(
            KivoraEngineGetPluginRegistrar(controller->engine(), "test")));
        BinaryMessenger app(KivoraAppContextGetMessenger(appState()->context));

        std::shared_ptr<EventSink> sink;
        int cancels = 0;
        // The host's listen handler refuses the argument "refuse" with an error and otherwise
        // keeps the sink; the cancel handler only counts calls.
        EventChannel(host, "test/events")
            .setStreamHandler({[&](const EncodableValue &arguments, std::unique_ptr<EventSink> s)
                                   -> std::optional<MethodResponse> {
                                   if (arguments == EncodableValue("refuse"))
                                       return MethodResponse::error("refused", "not now");
                                   sink = std::move(s);
                                   return std::nullopt;
                               },
                               [&](const EncodableValue &) -> std::optional<MethodResponse> {
                                   ++cancels;
                                   return std::nullopt;
                               }});

        std::vector<EncodableValue> events;
        std::vector<std::string> errors;
        bool done = false;
        // Listens from the application end with "go"; events, errors and end of stream each go to
        // their own callback.
        EventStream stream(app, "test/events");
        stream.listen(
            "go", [&](const EncodableValue &e) { events.push_back(e); },
            [&](const MethodResponse &e) { errors.push_back(e.errorCode); }, [&] { done = true; });
        QTRY_VERIFY(sink);
        sink->success(int32_t(1));
        sink->error("glitch", "a stream error");
        sink->success(int32_t(2));
        sink->endOfStream();
        sink->success(int32_t(3)); // after the end: never delivered
        QTRY_VERIFY(done);
        // Two events arrive: 1 and 2; the error sits between them in its own list and 3, sent
        // after the end, is dropped.
        QCOMPARE(events.size(), size_t(2));
        QVERIFY(events[1] == EncodableValue(int32_t(2)));
        QCOMPARE(errors, std::vector<std::string>{"glitch"});

        // Listen again, then cancel: the stream side hears it and the sink goes quiet.
        sink.reset();
        events.clear();
        stream.listen("go", [&](const EncodableValue &e) { events.push_back(e); });
        QTRY_VERIFY(sink);
        // Cancelling must reach the host's cancel handler once and deactivate the sink, so event 4
        // sent afterwards never arrives.
        stream.cancel();
        QTRY_COMPARE(cancels, 1);
        QVERIFY(!sink->active());
        sink->success(int32_t(4));
        QTest::qWait(50);
        QVERIFY(events.empty());

        // A refused listen reaches the listener as an error.
        errors.clear();
        EventStream refused(app, "test/events");
        // No event callback is given; the refusal's code still reaches the error callback.
        refused.listen("refuse", {}, [&](const MethodResponse &e) { errors.push_back(e.errorCode); });
        QTRY_COMPARE(errors, std::vector<std::string>{"refused"});
    }
};

// QTEST_MAIN creates a full application because the engine's view is a widget.
QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
