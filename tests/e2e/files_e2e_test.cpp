// The Files screen of the program, signed in against the fake hub on 127.0.0.1, on a private X
// server: read and driven through its accessibility tree on a private bus.
#include "support/fake_hub.h"
#include "support/signed_in_program.h"

#include <QTest>

namespace {

FakeHub::Reply ok(const char* body) {
    return FakeHub::Reply::json(200, body);
}

// The Files screen's requests from `from` on: the Alerts and PDF Tools pages load at the same
// time, and on a busy machine their first requests can arrive later than the Files lists.
QStringList pathsFrom(const QList<FakeHub::Request>& requests, qsizetype from) {
    QStringList paths;
    for (qsizetype i = from; i < requests.size(); ++i) {
        const QString& path = requests.at(i).path;
        if (!path.startsWith(QStringLiteral("/api/notifications")) &&
            !path.startsWith(QStringLiteral("/api/pdf/")))
            paths.append(path);
    }
    return paths;
}

} // namespace

class FilesE2eTest : public EndToEndTest {
    Q_OBJECT

private Q_SLOTS:
    void countsFolderAndSearch() {
        FakeHub hub;
        QVERIFY(hub.listen());
        hub.route("GET", "/api/health", ok(R"({"hubInitialized":true})"));
        hub.route("POST", "/api/auth/lookup-invite",
                  ok(R"({"valid":true,"displayName":"Ana Ruiz","isFirstTime":false})"));
        hub.route("POST", "/api/auth/login", ok(R"({"token":"tok-files"})"));
        hub.route("GET", "/api/files/my", ok(R"({"files":[
            {"id":1,"filename":"report.pdf","file_size":2048},
            {"id":2,"filename":"notes.txt","file_size":12},
            {"id":3,"filename":"photo.png","file_size":4096}]})"));
        hub.route("GET", "/api/files/shared-with-me", ok(R"({"files":[
            {"id":4,"filename":"plan.pdf","file_size":100,"owner_name":"Ben"}]})"));
        hub.route("GET", "/api/folders/tree",
                  ok(R"({"folders":[{"id":7,"name":"Contracts","file_count":1,"children":[]}]})"));
        hub.route("GET", "/api/folders/7/contents",
                  ok(R"({"files":[{"id":9,"filename":"lease.docx","file_size":300}]})"));
        hub.route("GET", "/api/folders/breadcrumb/7",
                  ok(R"({"breadcrumb":[{"id":5,"name":"Legal"},{"id":7,"name":"Contracts"}]})"));
        hub.route("GET", "/api/files/search",
                  ok(R"({"results":[{"id":11,"filename":"budget.xlsx","file_size":50}]})"));

        keepSecret(QStringLiteral("tok-files"));
        SignedInProgram ana = signedInProgram(
            display(), bus(), {.member = {"VELTO-FILES1", "ana-pass"}, .hubUrl = hub.baseUrl()});
        QVERIFY2(ana.failure.isEmpty(), qPrintable(ana.failure));
        AccessibilityTree& tree = ana.tree;

        // The tabs count what the hub listed, and the lists hold its files.
        QVERIFY(tree.waitFor(QStringLiteral("📂 Mine (3)"), 10000));
        QVERIFY(tree.find(QStringLiteral("🤝 Shared (1)")));
        const auto mine = tree.find(QStringLiteral("My files"));
        QVERIFY(mine);
        QCOMPARE(tree.namesUnder(*mine), QStringList({"report.pdf", "notes.txt", "photo.png"}));
        QVERIFY(tree.isShowing(*mine));

        // A folder chip opens the folder: its contents, then its path.
        const auto chip = tree.find(QStringLiteral("Contracts (1)"));
        QVERIFY(chip);
        const qsizetype beforeFolder = hub.requests().size();
        QVERIFY(tree.press(*chip));
        QTRY_COMPARE_WITH_TIMEOUT(
            pathsFrom(hub.requests(), beforeFolder),
            QStringList({"/api/folders/7/contents", "/api/folders/breadcrumb/7"}), 10000);
        const auto folder = tree.find(QStringLiteral("Files in the folder"));
        QVERIFY(folder);
        QTRY_COMPARE_WITH_TIMEOUT(tree.namesUnder(*folder), QStringList({"lease.docx"}), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tree.isShowing(*folder), 5000);
        QVERIFY(!tree.isShowing(*mine));
        const auto legal = tree.find(QStringLiteral("Legal"));
        QVERIFY(legal);
        QVERIFY(tree.isShowing(*legal));

        // A typed search reaches the hub, trimmed, and its answer is shown.
        const auto search = tree.find(QStringLiteral("Search files..."));
        QVERIFY(search);
        const qsizetype beforeSearch = hub.requests().size();
        QVERIFY(tree.setText(*search, QStringLiteral(" budget ")));
        QTRY_COMPARE_WITH_TIMEOUT(pathsFrom(hub.requests(), beforeSearch),
                                  QStringList({"/api/files/search"}), 10000);
        QCOMPARE(hub.requests().last().query, QByteArray("q=budget"));
        const auto results = tree.find(QStringLiteral("Search results"));
        QVERIFY(results);
        QTRY_COMPARE_WITH_TIMEOUT(tree.namesUnder(*results), QStringList({"budget.xlsx"}), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tree.isShowing(*results), 5000);
        QVERIFY(!tree.isShowing(*folder));

        // Everything after the sign-in carried the session's token.
        for (const FakeHub::Request& request : hub.requests()) {
            if (!request.path.startsWith(QLatin1String("/api/auth/")) &&
                request.path != QLatin1String("/api/health"))
                QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-files"));
        }
        QCOMPARE(ana.run->process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(FilesE2eTest)
#include "files_e2e_test.moc"
