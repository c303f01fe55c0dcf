// One file's way through the program against the development hub: a seeded member signs in,
// uploads a local file through the real file dialog (Qt's own, driven through its accessibility
// tree), finds it listed, and the bytes that reached the hub are the file's.
#include "support/accessible_program.h"
#include "support/hub_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString uploadArea = QStringLiteral("Tap to upload files");

// A node named `name` that is on the screen, waiting for one to show.
std::optional<Node> waitForShowing(AccessibilityTree& tree, const QString& name,
                                   int timeoutMs = 20000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (const Node& node : tree.nodes())
            if (node.name == name && tree.isShowing(node))
                return node;
        QTest::qWait(100);
    }
    return std::nullopt;
}

// Bytes of every value, line ends and NULs among them, so that any change on the way shows.
QByteArray sampleBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return bytes;
}

// A session of Ana's own, beside the program's, for reading what the hub holds.
QString tokenOf(const QString& baseUrl) {
    const RawAnswer answer = rawPost(baseUrl + QStringLiteral("/api/auth/login"), QString(),
                                     R"({"inviteCode": "VELTO-ANA234", "password": "ana-demo"})");
    return QJsonDocument::fromJson(answer.body)[QStringLiteral("token")].toString();
}

// Ana's own file records, as the hub lists them.
QJsonArray filesOf(const QString& baseUrl, const QString& token) {
    const RawAnswer answer = rawGet(baseUrl + QStringLiteral("/api/files/my"), token);
    return QJsonDocument::fromJson(answer.body)[QStringLiteral("files")].toArray();
}

QJsonObject named(const QJsonArray& files, const QString& name) {
    for (const QJsonValue& file : files)
        if (file[QStringLiteral("filename")].toString() == name)
            return file.toObject();
    return {};
}

} // namespace

class FileLifecycleE2eTest : public EndToEndTest {
    Q_OBJECT

private Q_SLOTS:
    void uploadThroughTheFileDialog() {
        QTemporaryDir data;
        HubProcess hub(data.path());
        QVERIFY2(hub.start(), hub.output().constData());
        QTemporaryDir local;
        const QString name = QStringLiteral("site-survey.bin");
        const QString path = local.filePath(name);
        const QByteArray content = sampleBytes(6 * 1024 + 123);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }

        ProgramRun program(display(), bus(), hub.baseUrl());
        QVERIFY(program.started());
        AccessibilityTree tree = accessibilityTree();
        const QString failure = signIn(tree, hub.baseUrl(), "VELTO-ANA234", "ana-demo");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const auto mine = tree.waitFor(QStringLiteral("My files"));
        QVERIFY(mine);
        QTRY_VERIFY_WITH_TIMEOUT(tree.namesUnder(*mine).contains("Quarterly Report.pdf"), 10000);

        // The area above the tabs opens the file dialog; the file's path goes into its name field.
        const auto area = waitForShowing(tree, uploadArea);
        QVERIFY(area);
        QVERIFY(tree.press(*area));
        const auto dialog = tree.waitFor(QStringLiteral("Open"), 10000);
        QVERIFY(dialog);
        QVERIFY(tree.waitFor(QStringLiteral("File name:"), 10000));
        // The label and the field share the name; only the field takes the text.
        for (const Node& node : tree.nodes())
            if (node.name == QStringLiteral("File name:"))
                tree.setText(node, path);
        const auto open = tree.find(QStringLiteral("Open"), *dialog);
        QVERIFY(open);
        QVERIFY(tree.press(*open));

        // Listed among her files once the hub has it, and the hub holds the very bytes.
        QTRY_VERIFY_WITH_TIMEOUT(
            tree.namesUnder(*tree.find(QStringLiteral("My files"))).contains(name), 20000);
        QVERIFY(tree.waitFor(QStringLiteral("📂 Mine (10)"), 10000));
        const QString token = tokenOf(hub.baseUrl());
        QVERIFY(!token.isEmpty());
        const QJsonObject record = named(filesOf(hub.baseUrl(), token), name);
        QVERIFY2(!record.isEmpty(), qPrintable(name));
        QVERIFY(record[QStringLiteral("folder_id")].isNull());
        QCOMPARE(record[QStringLiteral("file_size")].toInteger(), content.size());
        const RawAnswer download =
            rawGet(hub.baseUrl() + QStringLiteral("/api/files/%1/download")
                                       .arg(record[QStringLiteral("id")].toInteger()),
                   token);
        QCOMPARE(download.status, 200);
        QVERIFY(download.body == content);
        QCOMPARE(program.process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(FileLifecycleE2eTest)
#include "file_lifecycle_e2e_test.moc"
