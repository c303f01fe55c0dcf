/*
 * Checks that one plug-in's failing registration leaves the others registered, and that a link
 * reaches the system only when its kind is allowed. The link tests put a recording opener in place
 * of the shared one, run the open task to its end and then read the calls from a log that test and
 * opener both hold. They take the opener out again before comparing, because a failed QCOMPARE
 * returns from the slot and would leave it installed for later tests.
 */
#include "platform/url_opener.h"
#include "services/platform/platform_plugins.h"
#include "support/console_capture.h"
#include "support/recording_url_opener.h"
#include "support/wait_for.h"

#include <QTest>
#include <stdexcept>

class PlatformPluginsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aFailedRegistrationDoesNotStopTheOthers() {
        QStringList registered;
        ConsoleCapture console;
        registerPlugins({
            {QStringLiteral("device_info"),
             [&] {
                 registered << QStringLiteral("device_info");
             }},
            {QStringLiteral("file_selector"),
             [] {
                 // The middle entry throws, so the entry after it shows that registration goes on.
                 // The exception's text reappears in the console line expected below.
                 throw std::runtime_error("no portal");
             }},
            {QStringLiteral("url_launcher"),
             [&] {
                 registered << QStringLiteral("url_launcher");
             }},
        });
        QCOMPARE(registered,
                 QStringList({QStringLiteral("device_info"), QStringLiteral("url_launcher")}));
        QCOMPARE(console.text(),
                 QByteArray("Failed to register plug-in file_selector: no portal\n"));
    }

    // Links may come from the hub: only web and mail links reach the system's handler.
    void onlyWebAndMailLinksAreOpened_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.org/a?b=c" << true;
        QTest::newRow("http, capitals") << "HTTP://Example.org/" << true;
        QTest::newRow("mailto") << "mailto:ana@example.org" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << false;
        QTest::newRow("smb share") << "smb://server/share" << false;
        QTest::newRow("another program's scheme") << "ms-settings:privacy" << false;
        // A permitted scheme is not enough: three slashes in a row leave the host empty.
        QTest::newRow("http without a host") << "http:///etc/passwd" << false;
        QTest::newRow("mailto without an address") << "mailto:" << false;
        QTest::newRow("a bare path") << "/usr/bin/xterm" << false;
        // A space cannot stand in a host, so QUrl makes an invalid URL of this, which has to be
        // refused too.
        QTest::newRow("not a URL") << "http://exa mple.org" << false;
    }
    void onlyWebAndMailLinksAreOpened() {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        const auto log = std::make_shared<RecordingOpener::Log>();
        UrlOpener::setInstance(std::make_unique<RecordingOpener>(log));
        // No value means that the link was opened; otherwise the value is the reason it was not.
        const std::optional<QString> refusal =
            waitForTask(UrlOpener::open(QUrl(link, QUrl::StrictMode)));
        UrlOpener::setInstance(nullptr);
        QCOMPARE(!refusal.has_value(), opened);
        if (opened)
            QCOMPARE(log->calls.size(), 2); // asked, then opened
        else
            QVERIFY(log->calls.isEmpty()); // refused before the system is asked
        if (refusal)
            QCOMPARE(*refusal, QStringLiteral("Only http, https and mailto links can be opened."));
    }

    // The link itself is allowed, but the opener answers no when asked, so the log holds the
    // question alone and no attempt to open.
    void aLinkNoApplicationTakesSaysSo() {
        const auto log = std::make_shared<RecordingOpener::Log>();
        log->canOpen = false;
        UrlOpener::setInstance(std::make_unique<RecordingOpener>(log));
        const std::optional<QString> refusal =
            waitForTask(UrlOpener::open(QUrl(QStringLiteral("https://example.org"))));
        UrlOpener::setInstance(nullptr);
        QCOMPARE(refusal, std::optional<QString>("No application could open the link."));
        QCOMPARE(log->calls, QStringList{"can https://example.org"});
    }
};

QTEST_GUILESS_MAIN(PlatformPluginsTest)
#include "platform_plugins_test.moc"
