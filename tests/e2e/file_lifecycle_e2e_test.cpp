// One file's way through the program against the development hub: a seeded member signs in,
// uploads a local file through the real file dialog (Qt's own, driven through its accessibility
// tree), finds it listed with the very bytes on the hub, moves it into a folder, shares it with
// another member and deletes it. Cards are clicked with a real pointer.
#include "support/hub_files_e2e.h"
#include "support/hub_process.h"
#include "support/signed_in_program.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString uploadArea = QStringLiteral("Tap to upload files");

// Bytes of every value, line ends and NULs among them, so that any change on the way shows.
QByteArray sampleBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return bytes;
}

} // namespace

class FileLifecycleE2eTest : public EndToEndTest {
    Q_OBJECT

private Q_SLOTS:
    void uploadListMoveShareDelete() {
        QTemporaryDir local;
        const QString name = QStringLiteral("site-survey.bin");
        const QString path = local.filePath(name);
        const QByteArray content = sampleBytes(6 * 1024 + 123);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }

        SignedInProgram ana = signedInProgram(display(), bus());
        QVERIFY2(ana.failure.isEmpty(), qPrintable(ana.failure));
        const HubProcess& hub = *ana.hub;
        AccessibilityTree& tree = ana.tree;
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
        tree.setTextOfEvery(QStringLiteral("File name:"), path);
        const auto open = tree.find(QStringLiteral("Open"), *dialog);
        QVERIFY(open);
        QVERIFY(tree.press(*open));

        // Listed among her files once the hub has it, and the hub holds the very bytes.
        QTRY_VERIFY_WITH_TIMEOUT(
            tree.namesUnder(*tree.find(QStringLiteral("My files"))).contains(name), 20000);
        QVERIFY(tree.waitFor(QStringLiteral("📂 Mine (10)"), 10000));
        const QString token = tokenOf(hub.baseUrl(), kAna);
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
        const qint64 id = record[QStringLiteral("id")].toInteger();
        const auto fileNamed = [&] {
            return named(filesOf(hub.baseUrl(), token), name);
        };

        // Into a folder, from the card's action sheet and the move sheet.
        const QJsonObject projects =
            named(listOf(hub.baseUrl(), token, QStringLiteral("/api/folders/tree"),
                         QStringLiteral("folders")),
                  QStringLiteral("Projects"), QStringLiteral("name"));
        QVERIFY(!projects.isEmpty());
        QVERIFY(openActions(tree, display(), name));
        QVERIFY(pressWhenShowing(tree, QStringLiteral("Move to folder")));
        QVERIFY(pressWhenShowing(tree, QStringLiteral("Projects")));
        QVERIFY(tree.waitFor(QStringLiteral("Moved to Projects"), 10000));
        QCOMPARE(fileNamed()[QStringLiteral("folder_id")], projects[QStringLiteral("id")]);

        // Shared with Ben, who then finds it among the files shared with him.
        QVERIFY(openActions(tree, display(), name));
        QVERIFY(pressWhenShowing(tree, QStringLiteral("Share with user")));
        QVERIFY(tree.waitFor(QStringLiteral("Share File"), 10000));
        std::optional<Node> shareWithBen;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const Node& node : tree.nodes())
                    if (node.name == QStringLiteral("Share") &&
                        tree.description(node).startsWith(QLatin1String("Share with Ben Okafor")))
                        shareWithBen = node;
                return shareWithBen.has_value();
            }(),
            10000);
        QVERIFY(tree.press(*shareWithBen));
        QVERIFY(tree.waitFor(QStringLiteral("File shared successfully"), 10000));
        const QString bensToken = tokenOf(hub.baseUrl(), kBen);
        const QJsonObject atBens =
            named(listOf(hub.baseUrl(), bensToken, QStringLiteral("/api/files/shared-with-me"),
                         QStringLiteral("files")),
                  name);
        QCOMPARE(atBens[QStringLiteral("id")].toInteger(), id);
        QCOMPARE(atBens[QStringLiteral("permission_type")].toString(), QStringLiteral("view"));

        // Deleted after the confirmation: gone from her list and from the hub.
        QVERIFY(openActions(tree, display(), name));
        QVERIFY(pressWhenShowing(tree, QStringLiteral("Delete")));
        const auto confirmation = tree.waitFor(QStringLiteral("Delete File"), 10000);
        QVERIFY(confirmation);
        const auto confirm = tree.find(QStringLiteral("Delete"), *confirmation);
        QVERIFY(confirm);
        QVERIFY(tree.press(*confirm));
        QVERIFY(tree.waitFor(QStringLiteral("File deleted"), 10000));
        QTRY_VERIFY_WITH_TIMEOUT(
            !tree.namesUnder(*tree.find(QStringLiteral("My files"))).contains(name), 10000);
        QVERIFY(fileNamed().isEmpty());
        QCOMPARE(
            rawGet(hub.baseUrl() + QStringLiteral("/api/files/%1/download").arg(id), token).status,
            404);
        QCOMPARE(ana.run->process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(FileLifecycleE2eTest)
#include "file_lifecycle_e2e_test.moc"
