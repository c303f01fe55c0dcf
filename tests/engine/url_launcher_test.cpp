// The URL launcher plug-in, spoken to over the engine's channel as the application does.

#include "support/engine_fixture.h"
#include "ui_engine/ui_engine_app.h"
#include "url_launcher/url_launcher_plugin.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

namespace {

// Stands in for the system's handler: no test may open a browser.
struct FakeOpener {
    QStringList opened;
    bool succeeds = true;

    // The opener is a C-style callback, so the fake comes in through `self`. The URL is recorded
    // whether or not the call is set to succeed, which lets a row tell a refusal by the handler
    // from a URL that never reached it.
    static bool open(const char* url, void* self) {
        auto* opener = static_cast<FakeOpener*>(self);
        opener->opened << QString::fromUtf8(url);
        return opener->succeeds;
    }
};

} // namespace

// Each row gets a new engine with the plug-in registered, sends one raw JSON message over the
// channel, and compares both the reply and the list of URLs that reached the fake opener.
class UrlLauncherTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answers_data();
    void answers();

private:
    FakeOpener opener_;
    // Declared before engine_, which is built from it, so that it is destroyed after it.
    std::unique_ptr<Project> project_;
    std::unique_ptr<RunningEngine> engine_;
};

void UrlLauncherTest::init() {
    // Cleared for each row; otherwise URLs opened by the row before would still be in `opened`.
    // The plug-in keeps getting the same address, since opener_ is a member that is only assigned
    // to.
    opener_ = {};
    UrlLauncherPluginSetOpener(&FakeOpener::open, &opener_);
    project_ = std::make_unique<Project>(TEST_APP_PATH, "test_app_main");
    engine_ = std::make_unique<RunningEngine>(*project_);
    QVERIFY(engine_->controller);
    UrlLauncherPluginRegisterWithRegistrar(
        UiEngineGetPluginRegistrar(engine_->engine, "UrlLauncherPlugin"));
}

// The engine goes first and its deferred deletes run before the fake is withdrawn, so a late call
// during shutdown would still reach the fake and not the system.
void UrlLauncherTest::cleanup() {
    engine_.reset();
    flushDeferredDeletes();
    UrlLauncherPluginSetOpener(nullptr, nullptr);
}

void UrlLauncherTest::answers_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("openerSucceeds");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("opened");

    const QByteArray yes = R"({"result":true})";
    const QByteArray no = R"({"result":false})";
    // The parts are joined without JSON escaping, so method and URL must hold no quotes or
    // backslashes.
    const auto request = [](const char* method, const char* url) {
        return QByteArray(R"({"method":")") + method + R"(","url":")" + url + R"("})";
    };
    // The canLaunch rows expect no opened URL even for a yes: asking must not open anything.
    QTest::newRow("can launch https")
        << request("canLaunch", "https://example.org/a?b=c") << true << yes << QStringList{};
    QTest::newRow("can launch mailto")
        << request("canLaunch", "mailto:someone@example.org") << true << yes << QStringList{};
    QTest::newRow("cannot launch a file")
        << request("canLaunch", "file:///etc/passwd") << true << no << QStringList{};
    QTest::newRow("launch https") << request("launch", "https://example.org/a?b=c") << true << yes
                                  << QStringList{"https://example.org/a?b=c"};
    // The scheme is recognised in any case, but the URL is handed on as it came, not lowercased.
    QTest::newRow("launch http, scheme in capitals")
        << request("launch", "HTTP://example.org") << true << yes
        << QStringList{"HTTP://example.org"};
    QTest::newRow("launch mailto") << request("launch", "mailto:someone@example.org") << true << yes
                                   << QStringList{"mailto:someone@example.org"};
    // The only row with a "launch" answered false whose URL is in the opened list: the handler was
    // asked and said no. In the rows below with a false result it is not asked at all.
    QTest::newRow("the handler refuses") << request("launch", "https://example.org") << false << no
                                         << QStringList{"https://example.org"};
    QTest::newRow("file") << request("launch", "file:///etc/passwd") << true << no << QStringList{};
    QTest::newRow("script") << request("launch", "javascript:alert(1)") << true << no
                            << QStringList{};
    QTest::newRow("other scheme") << request("launch", "ftp://example.org/file") << true << no
                                  << QStringList{};
    QTest::newRow("http without a host")
        << request("launch", "https://") << true << no << QStringList{};
    QTest::newRow("mailto without an address")
        << request("launch", "mailto:") << true << no << QStringList{};
    QTest::newRow("no scheme") << request("launch", "example.org") << true << no << QStringList{};
    QTest::newRow("malformed") << request("launch", "https://exa mple.org") << true << no
                               << QStringList{};
    // A file the application saved, by its absolute path: opened by its file URL.
    const QString self = QCoreApplication::applicationFilePath();
    // Built with QJsonObject, unlike `request`, because a real path may hold characters that JSON
    // must escape.
    const auto openFile = [](const QString& path) {
        return QJsonDocument(QJsonObject{{"method", "openFile"}, {"path", path}})
            .toJson(QJsonDocument::Compact);
    };
    // The test program itself serves as the file, since it exists and its path is absolute. The
    // expected URL is percent-encoded, so a space in the path would appear as %20.
    QTest::newRow("open a saved file")
        << openFile(self) << true << yes
        << QStringList{QUrl::fromLocalFile(self).toString(QUrl::FullyEncoded)};
    QTest::newRow("open a file that is not there")
        << openFile(self + ".gone") << true << no << QStringList{};
    QTest::newRow("open a relative path")
        << openFile(QStringLiteral("data/app.so")) << true << no << QStringList{};
    // A request of the wrong shape is answered under "error", while a well-formed one that is
    // refused gets "result": false.
    QTest::newRow("open a path that is no text")
        << QByteArray(R"({"method":"openFile","path":1})") << true
        << QByteArray(R"({"error":"path must be a string"})") << QStringList{};
    QTest::newRow("unknown method") << request("open", "https://example.org") << true
                                    << QByteArray(R"({"error":"unknown method"})") << QStringList{};
    QTest::newRow("url not a string")
        << QByteArray(R"({"method":"launch","url":42})") << true
        << QByteArray(R"({"error":"url must be a string"})") << QStringList{};
    QTest::newRow("not an object")
        << QByteArray(R"(["launch","https://example.org"])") << true
        << QByteArray(R"({"error":"the message is not a JSON object"})") << QStringList{};
}

void UrlLauncherTest::answers() {
    QFETCH(QByteArray, message);
    QFETCH(bool, openerSucceeds);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, opened);
    opener_.succeeds = openerSucceeds;

    // An optional tells no reply yet from a reply that is empty.
    std::optional<QByteArray> received;
    QVERIFY(UiEngineAppSendWithReply(URL_LAUNCHER_CHANNEL, message,
                                     [&](const QByteArray& answer) { received = answer; }));
    QTRY_VERIFY(received);
    // Compared as parsed JSON, so spacing and key order do not matter.
    QCOMPARE(QJsonDocument::fromJson(*received), QJsonDocument::fromJson(reply));
    QCOMPARE(opener_.opened, opened);
}

QTEST_MAIN(UrlLauncherTest)
#include "url_launcher_test.moc"
