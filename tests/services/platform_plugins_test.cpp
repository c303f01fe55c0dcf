#include "services/platform/platform_plugins.h"
#include "support/console_capture.h"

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
};

QTEST_GUILESS_MAIN(PlatformPluginsTest)
#include "platform_plugins_test.moc"
