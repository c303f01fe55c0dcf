// The program against the development hub behind the distribution's nginx, as an office would
// put it: TLS with a certificate of the office's own authority, a body limit of 1 MiB and idle
// connections closed after 2 s. The program signs in, lists, uploads a small file, is refused a
// larger one by the proxy, and lists again once the proxy has closed its idle connections.
#include "support/hub_process.h"
#include "support/nginx_proxy.h"
#include "support/signed_in_program.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString tooLarge = QStringLiteral("Failed: The file is too large for the hub (or a server "
                                        "in front of it)");

bool writeFile(const QString& path, qsizetype size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size &&
           file.flush();
}

// How many TCP connections to `port` on this machine are established, as /proc/net/tcp lists
// them: the proxy's side of each has it as its local port.
int establishedTo(quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl, local address, remote address, state (01: established)
        if (fields.size() > 3 && fields.at(1).endsWith(local) && fields.at(3) == "01")
            ++count;
    }
    return count;
}

// Chooses `path` in the program's file dialog, opened from the upload area.
bool upload(AccessibilityTree& tree, const QString& path) {
    const auto area = tree.waitFor(QStringLiteral("Tap to upload files"), 10000);
    if (!area || !tree.press(*area))
        return false;
    const auto dialog = tree.waitFor(QStringLiteral("Open"), 10000);
    if (!dialog || !tree.waitFor(QStringLiteral("File name:"), 10000))
        return false;
    tree.setTextOfEvery(QStringLiteral("File name:"), path);
    const auto open = tree.find(QStringLiteral("Open"), *dialog);
    return open && tree.press(*open);
}

} // namespace

class ProxyE2eTest : public EndToEndTest {
    Q_OBJECT

private Q_SLOTS:
    void signInUploadAndRefusalBehindNginx() {
        QTemporaryDir data;
        QTemporaryDir local;
        const QString small = local.filePath(QStringLiteral("minutes.txt"));
        const QString large = local.filePath(QStringLiteral("scan.bin"));
        QVERIFY(writeFile(small, 4096) && writeFile(large, 2 << 20));

        HubProcess hub(data.path());
        QVERIFY2(hub.start(), hub.output().constData());
        NginxProxy proxy({.upstream = hub.baseUrl()});
        QVERIFY2(proxy.start(), proxy.output().constData());
        const quint16 port = QUrl(proxy.baseUrl()).port();
        // The program trusts the proxy's authority through the variable that the client reads.
        qputenv("TARNEL_TRUSTED_CERTIFICATES", proxy.authorityCertificate().toUtf8());

        SignedInProgram ana = signedInProgram(display(), bus(), {.hubUrl = proxy.baseUrl()});
        QVERIFY2(ana.failure.isEmpty(), qPrintable(ana.failure));
        AccessibilityTree& tree = ana.tree;
        const auto mine = tree.waitFor(QStringLiteral("My files"));
        QVERIFY(mine);
        QTRY_VERIFY_WITH_TIMEOUT(tree.namesUnder(*mine).contains("Quarterly Report.pdf"), 10000);

        // A small file goes through the proxy to the hub.
        QVERIFY(upload(tree, small));
        QTRY_VERIFY_WITH_TIMEOUT(
            tree.namesUnder(*tree.find(QStringLiteral("My files"))).contains("minutes.txt"), 20000);
        // The upload area takes a new file once it no longer shows the success.
        const QString uploaded = QStringLiteral("1 file(s) uploaded successfully!");
        QVERIFY(tree.waitFor(uploaded, 10000));
        QVERIFY(tree.waitGone(uploaded, 20000));

        // A file over the proxy's limit: its 413 page is read for what it is.
        QVERIFY(upload(tree, large));
        const auto failed = [&] {
            QStringList shown;
            for (const Node& node : tree.nodes())
                if (node.name.startsWith(QLatin1String("Failed: ")))
                    shown.append(node.name);
            return shown;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!failed().isEmpty(), 20000);
        // The upload area and its status line both say it.
        const QStringList shown = failed();
        QVERIFY2(shown.count(tooLarge) == shown.size(),
                 qPrintable(shown.join(QLatin1String(" | "))));
        QCOMPARE(hub.output().count("POST /api/files/upload"), 1);

        // Once the proxy has closed every idle connection, the list comes again on a new one.
        QTRY_COMPARE_WITH_TIMEOUT(establishedTo(port), 0, 20000);
        const qsizetype listed = hub.output().count("GET /api/files/my 200");
        const auto list = tree.find(QStringLiteral("My files"));
        QVERIFY(list);
        const std::optional<QRect> where = tree.extents(*list);
        QVERIFY(where && !where->isEmpty());
        display().drag(where->topLeft() + QPoint(where->width() / 2, 20),
                       where->topLeft() + QPoint(where->width() / 2, 260), 12);
        QTRY_VERIFY_WITH_TIMEOUT(hub.output().count("GET /api/files/my 200") > listed, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            tree.namesUnder(*tree.find(QStringLiteral("My files"))).contains("minutes.txt"), 10000);
        QCOMPARE(ana.run->process().state(), QProcess::Running);
        QVERIFY2(!ana.run->output().contains("Connection closed"), ana.run->output().constData());
    }
};

QTEST_GUILESS_MAIN(ProxyE2eTest)
#include "proxy_e2e_test.moc"
