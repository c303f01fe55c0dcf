// The engine's C interface: starting the application, frames, registrars and the messenger.

#include "support/engine_fixture.h"
#include "support/posted_events.h"
#include "support/test_app/test_app.h"
#include "ui_engine/ui_engine.h"
#include "ui_engine/ui_engine_app.h"
#include "ui_engine/ui_engine_linux.h"
#include "url_launcher/url_launcher_plugin.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryFile>
#include <QTest>
#include <optional>
#include <thread>

namespace {

// A plug-in that answers every message on its channel with {"echo": <message>}, and counts.
struct EchoPlugin {
    int received = 0;
    int destroyed = 0;
    // When false, onMessage counts the message but sends no response, so the sender's reply stays
    // owed. The shutdown test uses this to have an unanswered message at the moment the engine
    // goes.
    bool respond = true;
    // Null until registerWith has run; afterwards the plug-in's own end for sending to the
    // application.
    UiEngineMessengerRef messenger = nullptr;

    void registerWith(UiEnginePluginRegistrarRef registrar, const char* channel) {
        messenger = UiEnginePluginRegistrarGetMessenger(registrar);
        UiEngineMessengerSetCallback(messenger, channel, &EchoPlugin::onMessage, this);
        UiEnginePluginRegistrarSetDestructionHandler(
            registrar,
            [](UiEnginePluginRegistrarRef, void* self) {
                // The shutdown test reads this counter to see that the handler ran exactly once.
                ++static_cast<EchoPlugin*>(self)->destroyed;
            },
            this);
    }

    // Static, because the C interface takes a plain function pointer; the object comes back
    // through `self`, the pointer given at registration.
    static void onMessage(UiEngineMessengerRef messenger, const UiEngineMessage* message,
                          void* self) {
        auto* plugin = static_cast<EchoPlugin*>(self);
        ++plugin->received;
        if (!plugin->respond || !message->response_handle)
            return;
        // The message bytes are spliced in unparsed, with message_size as their length: [1,2]
        // becomes {"echo":[1,2]}. The result is JSON only because the message itself is.
        const QByteArray reply = R"({"echo":)" +
                                 QByteArray(reinterpret_cast<const char*>(message->message),
                                            qsizetype(message->message_size)) +
                                 "}";
        UiEngineMessengerSendResponse(messenger, message->response_handle,
                                      reinterpret_cast<const uint8_t*>(reply.constData()),
                                      size_t(reply.size()));
    }
};

// Replies that arrived through the C interface.
struct Replies {
    // An empty reply is still an entry here, so a list with one empty array means "answered with
    // nothing" and an empty list means "no reply came". The tests rely on that difference.
    QList<QByteArray> received;

    // Copies the bytes into a QByteArray, so that they outlast the callback.
    static void onReply(const uint8_t* reply, size_t size, void* self) {
        static_cast<Replies*>(self)->received
            << QByteArray(reinterpret_cast<const char*>(reply), qsizetype(size));
    }
};

// Sends through the C interface and collects the answer in `replies`, whose address goes along as
// user data, so it has to live until the reply has arrived or been dropped. The result says only
// whether the message was accepted, not whether somebody answered.
bool sendWithReply(UiEngineMessengerRef messenger, const char* channel, const QByteArray& message,
                   Replies& replies) {
    return UiEngineMessengerSendWithReply(messenger, channel,
                                          reinterpret_cast<const uint8_t*>(message.constData()),
                                          size_t(message.size()), &Replies::onReply, &replies);
}

} // namespace

// Qt Test pairs a slot ending in _data with the test of the same name and runs that test once per
// row, so a row gets its own engine and its own cleanup().
class EngineTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void start_data();
    void start();
    void incompleteProjectsAreRefused_data();
    void incompleteProjectsAreRefused();
    void loadFunction_data();
    void loadFunction();

    void nextFrameCallbackRunsOnceAfterTheFrame_data();
    void nextFrameCallbackRunsOnceAfterTheFrame();

    void oneRegistrarPerPluginName();

    void messageRoundTrip_data();
    void messageRoundTrip();
    void messageFromTheEntryPointReachesAPluginRegisteredAfterIt();
    void failedPluginRegistrationDoesNotStopTheStart();

    void destroyingTheViewControllerShutsTheEngineDown();
    void engineMayBeShutDownFromInsideAMessageCallback();
};

// Qt Test calls this after each test and each data row, when the test's local engine is already
// destroyed. Widgets may be waiting for deferred deletion, so those are flushed first; only then
// does a live root mean that something leaked.
void EngineTest::cleanup() {
    flushDeferredDeletes();
    QCOMPARE(test_app_live_roots(), 0);
}

void EngineTest::start_data() {
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QByteArray>("entryPoint");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("started");

    const QByteArray library = TEST_APP_PATH;
    // An empty entry point name makes the engine use its default one, which must receive the
    // arguments just the same.
    QTest::newRow("default entry point")
        << library << QByteArray() << QStringList{"a", "b"} << true;
    QTest::newRow("named entry point, no arguments")
        << library << QByteArray("test_app_main") << QStringList{} << true;
    // An empty string, a space and non-ASCII letters must survive, and "-platform offscreen" must
    // reach the application instead of being taken as an option of Qt.
    QTest::newRow("arguments exactly as given")
        << library << QByteArray("test_app_main")
        << QStringList{"", "with space", "ünï", "-platform", "offscreen"} << true;
    // Only the file name is given, while start() moves the working directory to the root folder,
    // so the library is found only if the name is resolved against the executable's folder.
    QTest::newRow("library path relative to the executable")
        << QByteArray(TEST_APP_FILE_NAME) << QByteArray("test_app_main") << QStringList{"a"}
        << true;
    QTest::newRow("no library") << QByteArray("missing/app.so") << QByteArray() << QStringList{}
                                << false;
    QTest::newRow("not a library")
        << QByteArray(NOT_A_LIBRARY_PATH) << QByteArray() << QStringList{} << false;
    QTest::newRow("no such entry point")
        << library << QByteArray("no_such_entry_point") << QStringList{} << false;
    // The library loads and the entry point runs, yet a start without a root widget counts as
    // failed.
    QTest::newRow("entry point hands no root over")
        << library << QByteArray("test_app_main_without_root") << QStringList{} << false;
    QTest::newRow("entry point reports failure")
        << library << QByteArray("test_app_main_failing") << QStringList{"a"} << false;
}

void EngineTest::start() {
    QFETCH(QByteArray, library);
    QFETCH(QByteArray, entryPoint);
    QFETCH(QStringList, arguments);
    QFETCH(bool, started);

    // A relative path must not depend on where the program was started from.
    const QString workingDirectory = QDir::currentPath();
    QDir::setCurrent(QDir::rootPath());
    Project project(library, entryPoint, arguments);
    RunningEngine engine(project);
    // Restored before the first check, because a failing QCOMPARE returns from the function at
    // once and would leave later tests in the root folder.
    QDir::setCurrent(workingDirectory);

    QCOMPARE(engine.controller != nullptr, started);
    // A failed start leaves nothing of the application behind.
    QCOMPARE(test_app_live_roots(), started ? 1 : 0);
    // The rows that expect a failure end here, since there is no controller or root to look at.
    if (!started)
        return;
    QWidget* root = engine.root();
    QVERIFY(root);
    QCOMPARE(root->property("arguments").toStringList(), arguments);
    QVERIFY(UiEngineMessengerIsAvailable(UiEngineAppMessenger()));
    // In the row with the bare file name this shows that the engine reports the resolved absolute
    // path, not the name it was given.
    QCOMPARE(QString::fromUtf8(UiEngineAppLibraryPath()),
             QFileInfo(QStringLiteral(TEST_APP_PATH)).absoluteFilePath());
}

void EngineTest::loadFunction_data() {
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QByteArray>("symbol");
    QTest::addColumn<bool>("found");
    const QByteArray library = QFileInfo(QStringLiteral(TEST_APP_PATH)).absoluteFilePath().toUtf8();
    QTest::newRow("a function of a library")
        << library << QByteArray("test_app_live_roots") << true;
    QTest::newRow("no such function") << library << QByteArray("no_such_function") << false;
    QTest::newRow("no function named") << library << QByteArray() << false;
    QTest::newRow("no library") << QByteArray("/nonexistent/part.so")
                                << QByteArray("test_app_live_roots") << false;
    QTest::newRow("no library named") << QByteArray() << QByteArray("test_app_live_roots") << false;
    QTest::newRow("not a library")
        << QByteArray(NOT_A_LIBRARY_PATH) << QByteArray("test_app_live_roots") << false;
}

void EngineTest::loadFunction() {
    QFETCH(QByteArray, library);
    QFETCH(QByteArray, symbol);
    QFETCH(bool, found);
    // Off the window's thread, as an application loads what its first frame does not need.
    void* address = nullptr;
    // The address is written on the loader thread and read here only after join(), which is what
    // makes the unlocked access correct.
    std::thread loader(
        [&] { address = UiEngineAppLoadFunction(library.constData(), symbol.constData()); });
    loader.join();
    // Comparing with the function that this test is linked to requires the lookup to end in the
    // same loaded library; a second copy would give another address. Failed lookups must give
    // null.
    QCOMPARE(address, found ? reinterpret_cast<void*>(&test_app_live_roots) : nullptr);
}

void EngineTest::incompleteProjectsAreRefused_data() {
    // The number selects the case of the switch in the test below, so rows and cases have to be
    // kept in step.
    QTest::addColumn<int>("fault");
    QTest::newRow("struct size too small") << 0;
    QTest::newRow("no asset folder") << 1;
    QTest::newRow("no application library") << 2;
    QTest::newRow("arguments counted but missing") << 3;
    QTest::newRow("a null argument") << 4;
}

void EngineTest::incompleteProjectsAreRefused() {
    QFETCH(int, fault);
    Project project(TEST_APP_PATH, "test_app_main", {"a"});
    // Starts from properties that are complete and spoils one aspect per row, so that a refusal
    // can be put down to that aspect alone.
    UiEngineProperties properties = project.properties();
    const char* const withNull[] = {"a", nullptr};
    switch (fault) {
    case 0:
        // A size that ends just before entry_point_argv, as a caller with a shorter struct would
        // declare it.
        properties.struct_size = offsetof(UiEngineProperties, entry_point_argv);
        break;
    case 1:
        properties.assets_path = "";
        break;
    case 2:
        properties.app_library_path = nullptr;
        break;
    case 3:
        // The count stays 1, from the one argument "a" of the project, so there is an argument
        // announced with no array to read it from.
        properties.entry_point_argv = nullptr;
        break;
    case 4:
        // The count matches the array this time; it is the second entry that is null.
        properties.entry_point_argc = 2;
        properties.entry_point_argv = withNull;
        break;
    }
    QCOMPARE(UiEngineCreate(&properties), nullptr);
    // A caller that passes the failed engine on gets a null controller as well.
    QCOMPARE(UiEngineViewControllerCreate(100, 100, nullptr), nullptr);
}

void EngineTest::nextFrameCallbackRunsOnceAfterTheFrame_data() {
    QTest::addColumn<bool>("firstFrameDrawnBeforeCallbackSet");
    QTest::newRow("set before the first frame") << false;
    QTest::newRow("set after the first frame") << true;
}

void EngineTest::nextFrameCallbackRunsOnceAfterTheFrame() {
    QFETCH(bool, firstFrameDrawnBeforeCallbackSet);
    Project project(TEST_APP_PATH, "test_app_main");
    RunningEngine engine(project);
    QVERIFY(engine.controller);
    if (firstFrameDrawnBeforeCallbackSet) {
        // The counter is compared with its own earlier value, so the check does not depend on
        // where it started.
        const int before = test_app_paint_count();
        QTRY_VERIFY(test_app_paint_count() > before);
    }

    // The paint count is noted inside the callback, because more frames may have been painted by
    // the time the test looks at it.
    struct Frames {
        int calls = 0;
        int paintsBeforeSetting = 0;
        int paintsAtCall = 0;
    } frames;
    frames.paintsBeforeSetting = test_app_paint_count();
    // A lambda without captures converts to the plain function pointer the C interface wants; its
    // state travels through the data pointer.
    UiEngineSetNextFrameCallback(
        engine.engine,
        [](void* data) {
            auto* counted = static_cast<Frames*>(data);
            ++counted->calls;
            counted->paintsAtCall = test_app_paint_count();
        },
        &frames);
    // Requests the frame that the callback is waiting for, so the test does not depend on one
    // happening by itself.
    UiEngineViewControllerForceRedraw(engine.controller);

    QTRY_COMPARE(frames.calls, 1);
    // The frame was drawn (off screen: nothing is shown) before the callback ran.
    QVERIFY(frames.paintsAtCall > frames.paintsBeforeSetting);
    // The callback would run right after the next frame's paint.
    const int paints = test_app_paint_count();
    UiEngineViewControllerForceRedraw(engine.controller);
    UiEngineViewControllerForceRedraw(engine.controller);
    QTRY_VERIFY(test_app_paint_count() > paints);
    // At least one more frame has been painted by now; a callback that had stayed set would have
    // made this 2.
    QCOMPARE(frames.calls, 1);
}

void EngineTest::oneRegistrarPerPluginName() {
    Project project(TEST_APP_PATH, "test_app_main");
    RunningEngine engine(project);
    QVERIFY(engine.controller);

    UiEnginePluginRegistrarRef first = UiEngineGetPluginRegistrar(engine.engine, "First");
    QVERIFY(first);
    // Asking again under the same name gives the same registrar, while another name gets its own.
    // An empty or null name, or a null engine, gives null.
    QCOMPARE(UiEngineGetPluginRegistrar(engine.engine, "First"), first);
    QVERIFY(UiEngineGetPluginRegistrar(engine.engine, "Second") != first);
    QCOMPARE(UiEngineGetPluginRegistrar(engine.engine, ""), nullptr);
    QCOMPARE(UiEngineGetPluginRegistrar(engine.engine, nullptr), nullptr);
    QCOMPARE(UiEngineGetPluginRegistrar(nullptr, "First"), nullptr);

    // Registrars hand out the engine's one messenger and the controller's view, not copies of
    // their own.
    QCOMPARE(UiEnginePluginRegistrarGetMessenger(first), UiEngineGetMessenger(engine.engine));
    QCOMPARE(UiEnginePluginRegistrarGetView(first),
             UiEngineViewControllerGetView(engine.controller));
}

void EngineTest::messageRoundTrip_data() {
    QTest::addColumn<bool>("fromApplication");
    QTest::addColumn<QByteArray>("channel");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QList<QByteArray>>("replies");

    QTest::newRow("application to plug-in")
        << true << QByteArray("test/echo") << QByteArray(R"({"ping":"ü"})") << true
        << QList<QByteArray>{R"({"echo":{"ping":"ü"}})"};
    QTest::newRow("plug-in to application")
        << false << QByteArray("test/echo") << QByteArray("[1,2]") << true
        << QList<QByteArray>{R"({"echo":[1,2]})"};
    // Sending succeeds although no callback is set on the channel, and the sender gets one empty
    // reply, so it need not wait for ever.
    QTest::newRow("nobody listens: empty reply")
        << true << QByteArray("test/nobody") << QByteArray("{}") << true
        << QList<QByteArray>{QByteArray()};
    // Malformed messages are refused at the send itself: the result is false and no reply follows,
    // not even an empty one.
    QTest::newRow("not JSON") << true << QByteArray("test/echo") << QByteArray("ping") << false
                              << QList<QByteArray>{};
    // The brackets and quotes are fine, but the byte 0xff cannot occur in UTF-8.
    QTest::newRow("not UTF-8") << true << QByteArray("test/echo") << QByteArray("[\"\xff\"]")
                               << false << QList<QByteArray>{};
    QTest::newRow("no channel") << true << QByteArray() << QByteArray("{}") << false
                                << QList<QByteArray>{};
}

// Both ends listen on the same channel name with a counter each, so the counts at the end show
// which side a message went to and that it did not come back to its sender.
void EngineTest::messageRoundTrip() {
    QFETCH(bool, fromApplication);
    QFETCH(QByteArray, channel);
    QFETCH(QByteArray, message);
    QFETCH(bool, sent);
    QFETCH(QList<QByteArray>, replies);

    Project project(TEST_APP_PATH, "test_app_main");
    RunningEngine engine(project);
    QVERIFY(engine.controller);
    EchoPlugin plugin;
    plugin.registerWith(UiEngineGetPluginRegistrar(engine.engine, "Echo"), "test/echo");
    EchoPlugin application;
    UiEngineMessengerSetCallback(UiEngineAppMessenger(), "test/echo", &EchoPlugin::onMessage,
                                 &application);

    Replies received;
    // constData() of a null QByteArray points to an empty string, so the row without a channel has
    // to be turned into a null pointer here.
    const char* name = channel.isNull() ? nullptr : channel.constData();
    if (fromApplication) {
        QCOMPARE(UiEngineAppSendWithReply(
                     name, message, [&](const QByteArray& reply) { received.received << reply; }),
                 sent);
    } else {
        QCOMPARE(sendWithReply(plugin.messenger, name, message, received), sent);
    }
    // Delivered later, never inside the send.
    QCOMPARE(plugin.received + application.received, 0);
    // A message is delivered, then its reply.
    QVERIFY(deliverPostedEvents(2));
    QCOMPARE(received.received, replies);
    // Each end hears only what the other end sent.
    QCOMPARE(plugin.received, sent && fromApplication && channel == "test/echo" ? 1 : 0);
    QCOMPARE(application.received, sent && !fromApplication ? 1 : 0);
}

// The entry point sends while the engine starts, before the plug-in exists. Because delivery goes
// through the event loop, a callback set right after the start still gets the message.
void EngineTest::messageFromTheEntryPointReachesAPluginRegisteredAfterIt() {
    Project project(TEST_APP_PATH, "test_app_main_sending");
    RunningEngine engine(project);
    QVERIFY(engine.controller);
    EchoPlugin plugin;
    plugin.registerWith(UiEngineGetPluginRegistrar(engine.engine, "Early"), "test/early");

    // There is no value until the reply has come, so this wait has to precede the dereference
    // below.
    QTRY_VERIFY(test_app_early_reply());
    QCOMPARE(*test_app_early_reply(), QByteArray(R"({"echo":{"early":true}})"));
}

void EngineTest::failedPluginRegistrationDoesNotStopTheStart() {
    Project project(TEST_APP_PATH, "test_app_main");
    RunningEngine engine(project);
    QVERIFY(engine.controller);

    // The URL launcher given no registrar (an empty name gets none) registers nothing...
    UrlLauncherPluginRegisterWithRegistrar(UiEngineGetPluginRegistrar(engine.engine, ""));
    // ...and the plug-in after it still registers.
    EchoPlugin plugin;
    plugin.registerWith(UiEngineGetPluginRegistrar(engine.engine, "Echo"), "test/echo");
    int frames = 0;
    UiEngineSetNextFrameCallback(
        engine.engine, [](void* count) { ++*static_cast<int*>(count); }, &frames);
    UiEngineViewControllerForceRedraw(engine.controller);

    // Optionals, because the launcher's expected reply is empty: a plain QByteArray could not tell
    // that from no reply yet.
    std::optional<QByteArray> echoed;
    std::optional<QByteArray> launcher;
    QVERIFY(UiEngineAppSendWithReply("test/echo", "{}",
                                     [&](const QByteArray& reply) { echoed = reply; }));
    // The application that asks the missing plug-in hears so instead of waiting for ever.
    QVERIFY(UiEngineAppSendWithReply(URL_LAUNCHER_CHANNEL,
                                     R"({"method":"canLaunch","url":"https://example.org"})",
                                     [&](const QByteArray& reply) { launcher = reply; }));
    // The missing plug-in must not keep the application from drawing either.
    QTRY_COMPARE(frames, 1);
    QTRY_VERIFY(echoed && launcher);
    QCOMPARE(*echoed, QByteArray(R"({"echo":{}})"));
    QCOMPARE(*launcher, QByteArray());
}

// Destroys the engine with three things pending: a message delivered but not answered, a message
// not yet delivered, and a frame callback not yet run. None of them may complete afterwards.
void EngineTest::destroyingTheViewControllerShutsTheEngineDown() {
    Project project(TEST_APP_PATH, "test_app_main");
    // Held by pointer so that the test can destroy the engine halfway and go on checking.
    auto engine = std::make_unique<RunningEngine>(project);
    QVERIFY(engine->controller);
    EchoPlugin plugin;
    plugin.respond = false;
    plugin.registerWith(UiEngineGetPluginRegistrar(engine->engine, "Echo"), "test/echo");
    // The extra reference keeps the messenger handle usable after the engine is gone, so that it
    // can be asked whether it is still available. It is given back with the release below.
    UiEngineMessengerRef kept = UiEngineMessengerAddRef(UiEngineGetMessenger(engine->engine));
    // A QPointer turns null when its widget is deleted, which is how the end of the root is seen.
    QPointer<QWidget> root = engine->root();

    Replies owed;
    QVERIFY(sendWithReply(UiEngineAppMessenger(), "test/echo", "{}", owed));
    QTRY_COMPARE(plugin.received, 1); // holds the reply back
    Replies undelivered;
    // Nothing in the test waits on the event loop between this send and the reset, so the message
    // is still queued when the engine goes.
    QVERIFY(sendWithReply(UiEngineAppMessenger(), "test/echo", "{}", undelivered));
    int frames = 0;
    UiEngineSetNextFrameCallback(
        engine->engine, [](void* count) { ++*static_cast<int*>(count); }, &frames);
    UiEngineViewControllerForceRedraw(engine->controller);

    engine.reset();

    QCOMPARE(plugin.destroyed, 1);
    QVERIFY(!UiEngineMessengerIsAvailable(kept));
    QVERIFY(!UiEngineMessengerSend(kept, "test/echo", reinterpret_cast<const uint8_t*>("{}"), 2));
    QCOMPARE(UiEngineAppMessenger(), nullptr);
    UiEngineMessengerRelease(kept);
    // What was still on its way is dropped, not delivered to a dead engine.
    QVERIFY(deliverPostedEvents(2));
    // Still 1, from the first message: the queued second one never reached the plug-in.
    QCOMPARE(plugin.received, 1);
    QCOMPARE(owed.received.size() + undelivered.received.size(), 0);
    QCOMPARE(frames, 0);
    // The root may be waiting for deferred deletion, so that has to run before the pointer is
    // checked.
    flushDeferredDeletes();
    QVERIFY(!root);
}

void EngineTest::engineMayBeShutDownFromInsideAMessageCallback() {
    Project project(TEST_APP_PATH, "test_app_main");
    // Owns the engine and is also the callback's user data, which lets the callback destroy the
    // engine that is calling it.
    struct Closer {
        std::unique_ptr<RunningEngine> engine;
        int calls = 0;
    } closer{std::make_unique<RunningEngine>(project)};
    QVERIFY(closer.engine->controller);
    UiEngineMessengerSetCallback(
        UiEngineGetMessenger(closer.engine->engine), "test/close",
        [](UiEngineMessengerRef, const UiEngineMessage*, void* self) {
            auto* owner = static_cast<Closer*>(self);
            ++owner->calls;
            // The messenger is still in the middle of delivering this message, so the engine must
            // cope with going away before the callback returns. The callback itself touches
            // nothing of the engine after this.
            owner->engine.reset();
        },
        &closer);

    Replies replies;
    QVERIFY(sendWithReply(UiEngineAppMessenger(), "test/close", "{}", replies));
    // A second message is already queued when the first one closes the engine; it must be dropped.
    QVERIFY(sendWithReply(UiEngineAppMessenger(), "test/close", "{}", replies));
    QTRY_VERIFY(!closer.engine);
    // Gives the second message and any reply the chance to arrive, without which the two checks
    // below would prove nothing.
    QVERIFY(deliverPostedEvents(2));
    QCOMPARE(closer.calls, 1);
    // Neither sender gets a reply, not even the empty one that a channel without a listener gives.
    QCOMPARE(replies.received.size(), 0);
}

// Unlike a guiless main, this one creates the application object that widgets need.
QTEST_MAIN(EngineTest)
#include "engine_test.moc"
