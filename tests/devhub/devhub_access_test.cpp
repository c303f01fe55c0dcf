// Who may reach what on the development hub: one member cannot tell another member's objects
// from missing ones, a request without a live session is turned away everywhere, and sign-in
// cannot be tried over and over. The hub runs inside the test (support/in_process_hub.h), so that
// its clock can be moved.

#include "support/hub_calls.h"
#include "support/in_process_hub.h"
#include "support/pdf_samples.h"
#include "support/raw_connection.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Shared by multipart(), which builds bodies with it, and send(), which names it in the content
// type. The two must agree for the hub to split the body.
const QByteArray kBoundary = "b0undary-of-the-test";
// Stands for a file, folder or notification that the hub does not have.
const QString kAnyId = QStringLiteral("999999999");
const QString kAnyToken = QStringLiteral("a2V5LW9mLWEtbm9uLWV4aXN0ZW50LWpvYi1yZXN1bHQx");

// One request as a table row. Path and body may hold placeholders, which resolved() fills in just
// before sending, so the same row can be aimed at different objects.
struct Route {
    QByteArray method;
    QString path;
    QByteArray body; // JSON, or multipart when it starts with "--"
};

// {file}, {folder}, {notification} and {token} in a route, replaced by `ids`.
Route resolved(Route route, const QHash<QString, QString>& ids) {
    // Only an exact {key} is replaced, so the braces of the JSON itself stay. With file = 12,
    // {"fileId": {file}} becomes {"fileId": 12}; the placeholder is unquoted so that the id
    // arrives as a number. A key that `ids` lacks would go out literally.
    for (auto it = ids.begin(); it != ids.end(); ++it) {
        const QString placeholder = QLatin1Char('{') + it.key() + QLatin1Char('}');
        route.path.replace(placeholder, it.value());
        route.body.replace(placeholder.toUtf8(), it.value().toUtf8());
    }
    return route;
}

} // namespace

// Lets QtTest store a Route in a data column and QFETCH read it back. It has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Route)

class DevhubAccessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, ahead of the tests and their _data functions, which may therefore use the ids
    // collected here. The steps depend on their order: the sessions meant to be dead come first,
    // then the live ones, then the objects read through them.
    void initTestCase() {
        QVERIFY(m_data.isValid());
        m_hub = std::make_unique<InProcessHub>(m_data.filePath(QStringLiteral("hub")));
        QVERIFY(m_hub->isServing());
        // A session that ran out: a week and a second old.
        m_expiredToken = *signedIn(m_hub->baseUrl(), kAna).token();
        // The jump comes before the sessions that must stay live are opened, so it ends only the
        // one above. The clock of this hub is not moved again.
        m_hub->advanceClock(std::chrono::days(7) + std::chrono::seconds(1));
        // A session that ended: its member changed the password in another one.
        m_endedToken = *signedIn(m_hub->baseUrl(), kBen).token();
        // The new password equals the old one, so the constants remain valid for signing in. The
        // change ends the session opened just above, while the one that made the change stays live
        // and becomes m_ben.
        ApiService changing = signedIn(m_hub->baseUrl(), kBen);
        call(changing.post(QStringLiteral("/api/auth/change-password"),
                           QJsonObject{{QStringLiteral("currentPassword"), kBen.password},
                                       {QStringLiteral("newPassword"), kBen.password}}));
        m_ana = std::make_unique<ApiService>(signedIn(m_hub->baseUrl(), kAna));
        m_ben = std::make_unique<ApiService>(std::move(changing));

        // Ben's objects, none of which Ana may see, and Ana's own for the routes that take both.
        const QJsonArray bens = myFiles(*m_ben);
        const QJsonArray sharedWithAna =
            call(m_ana->get(QStringLiteral("/api/files/shared-with-me")))[QStringLiteral("files")]
                .toArray();
        // Takes a file whose name is not among those shared with Ana. One that is shared would be
        // open to her, and a 404 could not be expected for it.
        QString privateFile;
        for (const QJsonValue& file : bens) {
            if (named(sharedWithAna, file[QStringLiteral("filename")].toString()).isEmpty())
                privateFile = QString::number(file[QStringLiteral("id")].toInteger());
        }
        // An empty id would give a path such as /api/files//download, whose 404 would prove
        // nothing. The checks on folders and notifications below guard against the same.
        QVERIFY(!privateFile.isEmpty());
        const QJsonArray bensFolders =
            call(m_ben->get(QStringLiteral("/api/folders/tree")))[QStringLiteral("folders")]
                .toArray();
        QVERIFY(!bensFolders.isEmpty());
        const QJsonArray bensNotes =
            call(m_ben->get(QStringLiteral("/api/notifications")))[QStringLiteral("notifications")]
                .toArray();
        QVERIFY(!bensNotes.isEmpty());
        // Merging the same small PDF with itself leaves a result on the hub that belongs to Ben.
        // Its download token is what Ana tries later.
        const QString pdf =
            m_local.write(QStringLiteral("one.pdf"), pdf_samples::make({QSize(200, 200)}));
        const QString token = call(m_ben->uploadFiles(QStringLiteral("/api/pdf/merge"),
                                                      {pdf, pdf}))[QStringLiteral("downloadToken")]
                                  .toString();
        m_bensIds = {
            {QStringLiteral("file"), privateFile},
            {QStringLiteral("folder"),
             QString::number(bensFolders[0][QStringLiteral("id")].toInteger())},
            {QStringLiteral("notification"),
             QString::number(bensNotes[0][QStringLiteral("id")].toInteger())},
            {QStringLiteral("token"), token},
        };
        // Has the same keys as m_bensIds, so the two requests made from one route differ in
        // nothing but the id or token.
        m_missingIds = {{QStringLiteral("file"), kAnyId},
                        {QStringLiteral("folder"), kAnyId},
                        {QStringLiteral("notification"), kAnyId},
                        {QStringLiteral("token"), kAnyToken}};
        const QJsonArray anas = myFiles(*m_ana);
        // Used for the requests without a session. The objects are Ana's own, so a refusal can
        // only come from the session and not from ownership. No result is made for her, so the
        // token is the unknown one; the 401 has to come before it is looked up.
        m_anasIds = {
            {QStringLiteral("file"),
             QString::number(
                 named(anas, QStringLiteral("Notes.txt"))[QStringLiteral("id")].toInteger())},
            {QStringLiteral("folder"),
             QString::number(call(m_ana->get(QStringLiteral(
                 "/api/folders/tree")))[QStringLiteral("folders")][0][QStringLiteral("id")]
                                 .toInteger())},
            {QStringLiteral("notification"),
             QString::number(call(m_ana->get(QStringLiteral(
                 "/api/notifications")))[QStringLiteral("notifications")][0][QStringLiteral("id")]
                                 .toInteger())},
            {QStringLiteral("token"), kAnyToken},
        };
    }

    // The clients go before the hub they talk to. The data folder is a member and outlives all
    // three.
    void cleanupTestCase() {
        m_ana.reset();
        m_ben.reset();
        m_hub.reset();
    }

    // Ana naming an object of Ben's gets what she gets for an id that does not exist, and
    // nothing changes.
    void othersObjectsLookMissing_data() {
        routeColumns();
        addRoute("a file's bytes", "GET", "/api/files/{file}/download");
        addRoute("deleting a file", "DELETE", "/api/files/{file}");
        addRoute("locking a file", "POST", "/api/files/{file}/lock");
        addRoute("unlocking a file", "POST", "/api/files/{file}/unlock");
        addRoute("sharing a file", "POST", "/api/files/share",
                 R"({"fileId": {file}, "targetUserId": 4, "permissionType": "edit"})");
        addRoute("sending a file", "POST", "/api/files/send-by-office-id",
                 R"({"fileId": {file}, "targetOfficeId": "OFC-100004"})");
        addRoute("moving a file", "POST", "/api/folders/move-file",
                 R"({"fileId": {file}, "folderId": null})");
        // The file is Ana's own, so Ben's folder is the only thing in the request that can earn
        // the 404.
        addRoute("moving into a folder", "POST", "/api/folders/move-file",
                 ("{\"fileId\": " + m_anasIds.value(QStringLiteral("file")) +
                  ", \"folderId\": {folder}}")
                     .toUtf8());
        addRoute("a folder's contents", "GET", "/api/folders/{folder}/contents");
        addRoute("a folder's breadcrumb", "GET", "/api/folders/breadcrumb/{folder}");
        // Creating a folder is open to Ana; only the parent is out of her reach.
        addRoute("a folder inside a folder", "POST", "/api/folders",
                 R"({"name": "Mine now", "parentId": {folder}})");
        addRoute("marking a notification read", "POST", "/api/notifications/{notification}/read");
        addRoute("deleting a notification", "DELETE", "/api/notifications/{notification}");
        addRoute("a PDF result", "GET", "/api/pdf/download/{token}");
    }
    // Sends the same request twice as Ana, once with Ben's ids and once with unknown ones, and
    // compares the raw answers. Any difference in status or body would tell her that the object
    // exists.
    void othersObjectsLookMissing() {
        QFETCH(Route, route);
        const QJsonObject before = everything();
        const RawAnswer others =
            send(resolved(route, m_bensIds), "Bearer " + m_ana->token()->toUtf8());
        const RawAnswer missing =
            send(resolved(route, m_missingIds), "Bearer " + m_ana->token()->toUtf8());
        // Pins the status itself. The comparison below would also be satisfied by two equal
        // successes or two equal server errors.
        QCOMPARE(others.status, 404);
        QCOMPARE(others.status, missing.status);
        QCOMPARE(others.body, missing.body);
        // Covers both requests: neither may have changed what the members see or what is stored.
        QCOMPARE(everything(), before);
    }

    // Every route but health and sign-in wants a live session.
    void requestsWithoutSessionAreTurnedAway_data() {
        // A route that is added to the hub and needs a session needs a row here too, since nothing
        // derives this table from the hub.
        routeColumns();
        addRoute("my files", "GET", "/api/files/my");
        addRoute("shared with me", "GET", "/api/files/shared-with-me");
        addRoute("search", "GET", "/api/files/search?q=notes");
        addRoute("upload", "POST", "/api/files/upload", multipart());
        addRoute("delete", "DELETE", "/api/files/{file}");
        addRoute("download", "GET", "/api/files/{file}/download");
        addRoute("lock", "POST", "/api/files/{file}/lock");
        addRoute("unlock", "POST", "/api/files/{file}/unlock");
        addRoute("folder tree", "GET", "/api/folders/tree");
        addRoute("folder contents", "GET", "/api/folders/{folder}/contents");
        addRoute("breadcrumb", "GET", "/api/folders/breadcrumb/{folder}");
        addRoute("new folder", "POST", "/api/folders", R"({"name": "Not made"})");
        addRoute("move", "POST", "/api/folders/move-file",
                 R"({"fileId": {file}, "folderId": null})");
        addRoute("members", "GET", "/api/admin/users");
        addRoute("share", "POST", "/api/files/share",
                 R"({"fileId": {file}, "targetUserId": 3, "permissionType": "view"})");
        addRoute("send", "POST", "/api/files/send-by-office-id",
                 R"({"fileId": {file}, "targetOfficeId": "OFC-100003"})");
        addRoute("notifications", "GET", "/api/notifications");
        addRoute("mark read", "POST", "/api/notifications/{notification}/read");
        addRoute("mark all read", "POST", "/api/notifications/read-all");
        addRoute("delete notification", "DELETE", "/api/notifications/{notification}");
        addRoute("PDF status", "GET", "/api/pdf/status");
        addRoute("merge", "POST", "/api/pdf/merge", multipart());
        addRoute("grayscale", "POST", "/api/pdf/grayscale", multipart());
        addRoute("PDF result", "GET", "/api/pdf/download/{token}");
        addRoute("change password", "POST", "/api/auth/change-password",
                 R"({"currentPassword": "ana-demo", "newPassword": "taken-over"})");
    }
    // Tries one route with each kind of unusable credential in turn. The snapshot is taken once
    // before and once after the whole series, so a change shows up without telling which
    // credential let it through.
    void requestsWithoutSessionAreTurnedAway() {
        QFETCH(Route, route);
        const Route request = resolved(route, m_anasIds);
        const QJsonObject before = everything();
        // Each entry pairs a label for the failure message with the complete Authorization value.
        // The last two tokens did open sessions once, so they test that the hub checks whether a
        // session still lives and not merely whether it was issued.
        const QList<std::pair<const char*, QByteArray>> credentials{
            {"no Authorization header", {}},
            {"a bare scheme", "Bearer"},
            {"another scheme", "Basic YW5hOmFuYS1kZW1v"},
            {"a token that was never issued", "Bearer " + kAnyToken.toUtf8()},
            {"a token that is no token", "Bearer ../../etc/passwd' OR '1'='1"},
            {"an expired session", "Bearer " + m_expiredToken.toUtf8()},
            {"a session that ended", "Bearer " + m_endedToken.toUtf8()},
        };
        for (const auto& [what, authorization] : credentials) {
            const RawAnswer answer = send(request, authorization);
            QVERIFY2(answer.status == 401, qPrintable(QStringLiteral("%1: %2 %3")
                                                          .arg(QLatin1String(what))
                                                          .arg(answer.status)
                                                          .arg(QString::fromUtf8(answer.body))));
            // A body that is not JSON or has no error text reads as an empty string and fails here
            // as well.
            QVERIFY(!QJsonDocument::fromJson(answer.body)[QStringLiteral("error")]
                         .toString()
                         .isEmpty());
        }
        QCOMPARE(everything(), before);
    }

    // Sign-in steps by one client ("wrong", "right" and "ben" sign in as Ana with a wrong or her
    // own password and as Ben, "unknown" and "lookup" look up a made-up and Ana's invite code,
    // each with the status it must get; "+N" moves the hub's clock on by N seconds).
    void signInIsThrottled_data() {
        // A row is one conversation, played in order against a hub of its own. Each step is
        // "action status" or "+seconds".
        QTest::addColumn<QStringList>("steps");
        const QStringList fiveWrong(5, QStringLiteral("wrong 401"));
        // The hold belongs to the invite code, since Ben can still sign in and Ana's code can
        // still be looked up. It lasts 60 s: still on after 59, gone one second later. The refused
        // try at 59 s does not prolong it.
        QTest::newRow("five wrong passwords hold the code off for a minute")
            << fiveWrong + QStringList{"right 429", "ben 200", "lookup 200", "+59",
                                       "right 429", "+1",      "right 200"};
        // Four failures stay below the limit of five. After 60 s they no longer count, so the two
        // that follow make two and not six, and the right password passes.
        QTest::newRow("wrong passwords more than a minute apart")
            << QStringList(4, QStringLiteral("wrong 401")) +
                   QStringList{"+60", "wrong 401", "wrong 401", "right 200"};
        // Eight wrong passwords within the same minute, but never five in a row without a success
        // between them.
        QTest::newRow("the right password starts the count afresh")
            << QStringList(4, QStringLiteral("wrong 401")) + QStringList{"right 200"} +
                   QStringList(4, QStringLiteral("wrong 401")) + QStringList{"right 200"};
        // Here the hold belongs to the client: after five unknown codes even a real code and the
        // right password get 429. The refused lookup at 59 s does not extend it, as the lookup at
        // 60 s succeeds.
        QTest::newRow("five unknown codes hold the client off for a minute")
            << QStringList(5, QStringLiteral("unknown 404")) +
                   QStringList{"lookup 429", "right 429",  "+59",      "unknown 429",
                               "+1",         "lookup 200", "right 200"};
    }
    void signInIsThrottled() {
        QFETCH(QStringList, steps);
        // Each row gets a fresh hub in a fresh folder, because failure counts and a moved clock
        // would otherwise carry over into the next row and into the shared hub. The folder is
        // declared first and so outlives the hub.
        QTemporaryDir data;
        InProcessHub hub(data.filePath(QStringLiteral("hub")));
        QVERIFY(hub.isServing());
        ApiService api = clientOf(hub.baseUrl());
        for (const QString& step : steps) {
            if (step.startsWith(QLatin1Char('+'))) {
                // "+59" gives 59. Moving the clock sends no request, and the test does not have to
                // wait in real time.
                hub.advanceClock(std::chrono::seconds(step.mid(1).toInt()));
                continue;
            }
            // Splits at the space: "wrong 401" gives the action "wrong" here and the expected
            // status 401 further down.
            const QString action = step.section(QLatin1Char(' '), 0, 0);
            QJsonObject body;
            QString path = QStringLiteral("/api/auth/login");
            if (action == QStringLiteral("wrong"))
                body = credentials(kAna.inviteCode, QStringLiteral("not-her-password"));
            else if (action == QStringLiteral("right"))
                body = credentials(kAna.inviteCode, kAna.password);
            else if (action == QStringLiteral("ben"))
                body = credentials(kBen.inviteCode, kBen.password);
            // Only the two lookup actions leave the login path. The body chosen above is then
            // replaced by one that holds just an invite code.
            path = action == QStringLiteral("unknown") || action == QStringLiteral("lookup")
                       ? QStringLiteral("/api/auth/lookup-invite")
                       : path;
            if (path.endsWith(QStringLiteral("lookup-invite")))
                body = {{QStringLiteral("inviteCode"), action == QStringLiteral("lookup")
                                                           ? kAna.inviteCode
                                                           : QStringLiteral("VELTO-NOSUCH")}};
            // The empty third field is the Authorization value: signing in and looking up a code
            // happen without a session.
            const RawAnswer answer = rawRequest({"POST",
                                                 hub.baseUrl() + path,
                                                 {},
                                                 QJsonDocument(body).toJson(),
                                                 "application/json"});
            const QString error =
                QJsonDocument::fromJson(answer.body)[QStringLiteral("error")].toString();
            QVERIFY2(
                answer.status == step.section(QLatin1Char(' '), 1).toInt(),
                qPrintable(QStringLiteral("%1: %2 %3").arg(step).arg(answer.status).arg(error)));
            // The status alone is not enough: the person who is held off must also be told when to
            // try again.
            if (answer.status == 429)
                QVERIFY2(error.contains(QStringLiteral("Try again in a minute")),
                         qPrintable(error));
        }
    }

private:
    // Each _data function that uses addRoute() must call this first, as a row can only be filled
    // once its column exists.
    static void routeColumns() { QTest::addColumn<Route>("route"); }
    // The name labels the row in the test output. Routes that send nothing leave the body empty.
    static void addRoute(const char* name, const QByteArray& method, const QString& path,
                         const QByteArray& body = {}) {
        QTest::newRow(name) << Route{method, path, body};
    }

    // A small upload, for the routes that take files.
    static QByteArray multipart() {
        return multipartBody(kBoundary, {{"files", "a.pdf", "%PDF-1.4\n"}});
    }

    // Derives the content type from the body: a multipart body begins with "--" and the boundary,
    // which JSON never does. The authorization is passed on as it stands, scheme included.
    [[nodiscard]] RawAnswer send(const Route& route, const QByteArray& authorization) const {
        return rawRequest({route.method, m_hub->baseUrl() + route.path, authorization, route.body,
                           route.body.startsWith("--")
                               ? "multipart/form-data; boundary=" + kBoundary
                               : QByteArray("application/json")});
    }

    // All that Ana and Ben can see, and the stored files and results themselves.
    [[nodiscard]] QJsonObject everything() {
        // Keys join member and path, such as "ana/api/files/my", so a failed comparison concerns a
        // known list. It reads through the live sessions of m_ana and m_ben, which must therefore
        // last for the whole run, and the reading itself must leave the lists as they are.
        QJsonObject all;
        for (const auto& [who, api] :
             {std::pair{"ana", m_ana.get()}, std::pair{"ben", m_ben.get()}}) {
            for (const char* path : {"/api/files/my", "/api/files/shared-with-me",
                                     "/api/folders/tree", "/api/notifications"})
                all.insert(QLatin1String(who) + QLatin1String(path),
                           call(api->get(QString::fromLatin1(path))));
        }
        // The names in the hub's own folders are added because a stray upload or PDF result could
        // lie on disk without appearing in any member's list.
        for (const char* folder : {"files", "results"})
            all.insert(QLatin1String(folder),
                       QJsonArray::fromStringList(
                           filesIn(QDir(m_hub->dataDir()).filePath(QLatin1String(folder)))));
        return all;
    }

    // Declared first and so destroyed last: the hub keeps its data below this folder.
    QTemporaryDir m_data;
    LocalFiles m_local;
    std::unique_ptr<InProcessHub> m_hub;
    std::unique_ptr<ApiService> m_ana;
    std::unique_ptr<ApiService> m_ben;
    QString m_expiredToken;
    QString m_endedToken;
    // The three maps share the keys file, folder, notification and token. A new placeholder in a
    // route needs an entry in each map that the route is resolved with.
    QHash<QString, QString> m_bensIds;
    QHash<QString, QString> m_missingIds;
    QHash<QString, QString> m_anasIds;
};

// The hub and its clients need an event loop but no window system, so the test runs without a
// display.
QTEST_GUILESS_MAIN(DevhubAccessTest)
#include "devhub_access_test.moc"
