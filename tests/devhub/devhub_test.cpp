// The development hub's contract, exercised through the client's own ApiService against a real
// tarnel-devhub process on 127.0.0.1 with a data folder of its own.

#include "services/api_service.h"
#include "support/hub_calls.h"
#include "support/hub_process.h"
#include "support/pdf_samples.h"
#include "support/wait_for.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

namespace {

// Walks the tree depth first, each folder followed by everything beneath it, so Projects > 2024 >
// Q1 comes out in that order. A folder without a "children" array reads as having an empty one,
// which ends the recursion. The entries keep their own "children", so the result repeats nested
// data; callers here look only at names and ids.
QJsonArray flattened(const QJsonArray& folders) {
    QJsonArray all;
    for (const QJsonValue& folder : folders) {
        all.append(folder);
        for (const QJsonValue& child : flattened(folder[QStringLiteral("children")].toArray()))
            all.append(child);
    }
    return all;
}

// Takes the list by value, so the caller's own list keeps its order. The sort is case-sensitive;
// search() applies it to both the expected and the received names, which leaves the hub's result
// order out of that check.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

} // namespace

// Each test row runs against a hub process and data folder of its own, so a case may delete, lock,
// restart or expire things without affecting the next. QtTest calls init() and cleanup() around
// each row, including the rows fed by a *_data slot. The helpers under the plain private label are
// not slots, so QtTest does not run them as tests. Clients are made from the hub's current base
// URL, which means a case that restarts the hub must make new ones or point the old ones at it
// again.
class DevhubTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The hub is started on the template folder once and stopped again before anything is copied,
    // so init() copies a folder that this process is no longer writing to. If a check fails here,
    // QtTest runs none of the test functions, since they would have no store to copy.
    void initTestCase() {
        // Seeding hashes several passwords; it is done once and copied for every test.
        QVERIFY(m_template.isValid());
        HubProcess seeding(m_template.path());
        QVERIFY2(seeding.start(), seeding.output().constData());
        QVERIFY2(seeding.stop(), seeding.output().constData());
    }

    // The order matters: hubDir() is a path inside m_data, so the temporary folder must exist
    // before the copy, and the copy must be complete before the hub opens it. A failed check
    // returns early and may leave m_hub null, which cleanup() allows for.
    void init() {
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        QVERIFY(copyFolder(m_template.path(), hubDir()));
        m_hub = std::make_unique<HubProcess>(hubDir());
        QVERIFY2(m_hub->start(), m_hub->output().constData());
    }

    // The check on how the hub ended comes last because a failing QVERIFY2 returns at once; placed
    // earlier, it would leave the process and folder behind for the next row. The output is copied
    // out before the HubProcess is destroyed, and the hub goes before the folder it works in. A
    // null m_hub counts as a clean end.
    void cleanup() {
        // Every case's hub ends cleanly; in a sanitized build, that is where leaks show.
        const bool ended = !m_hub || m_hub->stop();
        const QByteArray output = m_hub ? m_hub->output() : QByteArray();
        m_hub.reset();
        m_data.reset();
        QVERIFY2(ended, output.constData());
    }

    // One row asks the seeded hub from init(), the other a second hub started with --no-seed on an
    // empty folder. The flag is both the choice of hub and the expected answer.
    void health_data() {
        QTest::addColumn<bool>("seeded");
        QTest::newRow("demo office") << true;
        QTest::newRow("empty store") << false;
    }
    // The second hub object is made for both rows but started only when the row needs it, and its
    // base URL is read after the start.
    void health() {
        QFETCH(bool, seeded);
        QTemporaryDir empty;
        HubProcess bare(empty.path(), {QStringLiteral("--no-seed")});
        if (!seeded)
            QVERIFY2(bare.start(), bare.output().constData());
        ApiService api = clientOf(seeded ? m_hub->baseUrl() : bare.baseUrl());
        const QJsonObject health = call(api.get(QStringLiteral("/api/health")));
        // Comparing with a QJsonValue instead of calling toBool() matters for the false row: a
        // missing field is undefined and fails the comparison, while toBool() would turn it into
        // the expected false.
        QCOMPARE(health.value(QStringLiteral("hubInitialized")), QJsonValue(seeded));
    }

    // An empty "refused" means that the lookup must succeed; when it holds a message, displayName
    // and firstTime are placeholders that the test does not read. The loosely typed row has blanks
    // around the code and lower-case letters, and must still lead to Ana Lima.
    void inviteLookup_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("firstTime");
        QTest::addColumn<QString>("refused");
        QTest::newRow("member with a password") << kAna.inviteCode << "Ana Lima" << false << "";
        QTest::newRow("typed loosely") << "  velto-ana234 "
                                       << "Ana Lima" << false << "";
        QTest::newRow("member without a password") << kChenCode << "Chen Wei" << true << "";
        QTest::newRow("unknown code") << "VELTO-ZZZZZZ"
                                      << "" << false << "Invalid invite code";
        QTest::newRow("waiting for approval") << kDanaCode << "" << false << kApprovalPending;
    }
    void inviteLookup() {
        QFETCH(QString, code);
        QFETCH(QString, displayName);
        QFETCH(bool, firstTime);
        QFETCH(QString, refused);
        ApiService api = client();
        // Kept as a lambda so that the request is sent in whichever branch applies: refusal()
        // takes the reply when a message is expected, call() when an answer is.
        auto lookup = [&] {
            return api.post(QStringLiteral("/api/auth/lookup-invite"),
                            QJsonObject{{QStringLiteral("inviteCode"), code}});
        };
        if (!refused.isEmpty()) {
            QCOMPARE(refusal(lookup()), refused);
            return;
        }
        const QJsonObject answer = call(lookup());
        QCOMPARE(answer.value(QStringLiteral("valid")), QJsonValue(true));
        QCOMPARE(answer.value(QStringLiteral("displayName")).toString(), displayName);
        QCOMPARE(answer.value(QStringLiteral("isFirstTime")), QJsonValue(firstTime));
    }

    // Follows Chen, who is seeded without a password, from the first attempt to sign in to a
    // changed password. The steps build on one another: the "No password is set yet" answer can
    // only be seen before the password is set, and the two sessions need the password set in the
    // middle. Run out of order, the later checks would meet a different refusal.
    void passwordLifecycle() {
        ApiService api = client();
        // Takes the invite code as an argument because it is also tried with Dana, who waits for
        // approval; login below is fixed to Chen.
        const auto setPassword = [&](const QString& code, const QString& password) {
            return api.post(QStringLiteral("/api/auth/set-password"), credentials(code, password));
        };
        const auto login = [&](const QString& password) {
            return api.post(QStringLiteral("/api/auth/login"), credentials(kChenCode, password));
        };
        QCOMPARE(refusal(login(QStringLiteral("anything"))),
                 QStringLiteral("No password is set yet. Set one first."));
        // "abc" has three characters, one short of the minimum of four. Dana's "abcd" is just long
        // enough, so the refusal on the next step comes from the missing approval and not from the
        // length.
        QCOMPARE(refusal(setPassword(kChenCode, QStringLiteral("abc"))),
                 QStringLiteral("Password must be at least 4 characters"));
        QCOMPARE(refusal(setPassword(kDanaCode, QStringLiteral("abcd"))), kApprovalPending);

        call(setPassword(kChenCode, QStringLiteral("chen pass "))); // the blank is part of it
        QCOMPARE(refusal(setPassword(kChenCode, QStringLiteral("other"))),
                 QStringLiteral("A password is already set. Sign in instead."));
        // The same words without the final blank must fail. Invite codes are accepted with blanks
        // around them, but a password counts character for character.
        QCOMPARE(refusal(login(QStringLiteral("chen pass"))), QStringLiteral("Invalid password"));

        // Two sign-ins by the same member give two separate sessions. Their tokens have to differ,
        // or the later check that one session goes on while the other ends could not tell them
        // apart.
        ApiService changing = signedIn({kChenCode, QStringLiteral("chen pass ")});
        ApiService elsewhere = signedIn({kChenCode, QStringLiteral("chen pass ")});
        QVERIFY(*changing.token() != *elsewhere.token());
        // Goes through the client `changing`, which makes that session the one that must survive
        // the change.
        const auto change = [&](const QString& current, const QString& next) {
            return changing.post(QStringLiteral("/api/auth/change-password"),
                                 QJsonObject{{QStringLiteral("currentPassword"), current},
                                             {QStringLiteral("newPassword"), next}});
        };
        // Each of these two attempts has a single fault: first a wrong current password with a new
        // one that is long enough, then the right current password with a new one of three
        // characters. Both must leave the old password in force, since the successful change that
        // follows still gives it as the current one.
        QCOMPARE(refusal(change(QStringLiteral("wrong"), QStringLiteral("fresh-1"))),
                 QStringLiteral("Current password is incorrect"));
        QCOMPARE(refusal(change(QStringLiteral("chen pass "), QStringLiteral("abc"))),
                 QStringLiteral("New password must be at least 4 characters"));
        call(change(QStringLiteral("chen pass "), QStringLiteral("fresh-1")));

        // The session that made the change goes on; the others end with the old password.
        call(changing.get(QStringLiteral("/api/files/my")));
        QCOMPARE(refusal(elsewhere.get(QStringLiteral("/api/files/my"))), kSessionEnded);
        QCOMPARE(refusal(login(QStringLiteral("chen pass "))), QStringLiteral("Invalid password"));
        QVERIFY(!call(login(QStringLiteral("fresh-1")))
                     .value(QStringLiteral("token"))
                     .toString()
                     .isEmpty());
    }

    // Who may reach what: tokens, and other members' files, folders and notifications.
    void accessChecks_data() {
        // The expected messages draw a line. A file, folder or notification that Ana has no access
        // to is reported as not found, just as if it did not exist, while a file shared with her
        // to view gets a message about what she may do with it.
        refusalColumns();
        QTest::newRow("no token") << "nobody"
                                  << "GET"
                                  << "/api/files/my"
                                  << ""
                                  << "Sign in required";
        QTest::newRow("no token, PDF tools") << "nobody"
                                             << "GET"
                                             << "/api/pdf/status"
                                             << ""
                                             << "Sign in required";
        QTest::newRow("unknown token") << "stranger"
                                       << "GET"
                                       << "/api/notifications"
                                       << "" << kSessionEnded;
        // The ben-file prefix makes the id come from Ben's own list. Ana's search for "schedule"
        // finds a file of the same name that she may see, so a plain file: placeholder would not
        // name the one meant here.
        QTest::newRow("another member's file") << "ana"
                                               << "DELETE"
                                               << "/api/files/{ben-file:Schedule.xlsx}"
                                               << ""
                                               << "File not found";
        QTest::newRow("another member's file, download")
            << "ana"
            << "GET"
            << "/api/files/{ben-file:Schedule.xlsx}/download"
            << ""
            << "File not found";
        QTest::newRow("another member's file, sent on")
            << "ana"
            << "POST"
            << "/api/files/send-by-office-id"
            << R"({"fileId": "{ben-file:Schedule.xlsx}", "targetOfficeId": "OFC-100004"})"
            << "File not found";
        QTest::newRow("a file shared to view, deleted") << "ana"
                                                        << "DELETE"
                                                        << "/api/files/{file:Floor Plan.pdf}"
                                                        << ""
                                                        << "Only the file's owner can delete it";
        QTest::newRow("a file shared to view, locked") << "ana"
                                                       << "POST"
                                                       << "/api/files/{file:Floor Plan.pdf}/lock"
                                                       << ""
                                                       << "You may only view this file";
        QTest::newRow("another member's folder") << "ana"
                                                 << "GET"
                                                 << "/api/folders/{ben-folder:Drawings}/contents"
                                                 << ""
                                                 << "Folder not found";
        QTest::newRow("another member's breadcrumb")
            << "ana"
            << "GET"
            << "/api/folders/breadcrumb/{ben-folder:Drawings}"
            << ""
            << "Folder not found";
        QTest::newRow("another member's notification")
            << "ana"
            << "POST"
            << "/api/notifications/{ben-notification}/read"
            << ""
            << "Notification not found";
    }
    // A failed comparison inside runRefusal() returns from that helper only, so the checks on
    // Ben's data still run and report whether the refused request had an effect anyway.
    void accessChecks() {
        runRefusal();
        // Nothing of Ben's changed.
        ApiService ben = signedIn(kBen);
        const QJsonObject mine = call(ben.get(QStringLiteral("/api/files/my")));
        QVERIFY(!named(mine[QStringLiteral("files")].toArray(), QStringLiteral("Schedule.xlsx"))
                     .isEmpty());
        QVERIFY(!named(mine[QStringLiteral("files")].toArray(), QStringLiteral("Floor Plan.pdf"))
                     .isEmpty());
        const QJsonObject notes = call(ben.get(QStringLiteral("/api/notifications")));
        // knownIds() takes the first entry of the same list for {ben-notification}, so this is the
        // notification that the last row tried to mark as read. It has to be unread still, which
        // also means that merely listing notifications must not mark them.
        QCOMPARE(notes[QStringLiteral("notifications")][0][QStringLiteral("is_read")].toInt(), 0);
    }

    // Requests that a signed-in member makes and the hub turns down.
    void refusals_data() {
        // These rows all sign in as Ana and check the exact message, so a request refused for
        // another reason than the one its row is about shows up as a failure.
        refusalColumns();
        QTest::newRow("share someone else's file")
            << "ana"
            << "POST"
            << "/api/files/share"
            << R"({"fileId": "{file:Floor Plan.pdf}", "targetUserId": "{user:Chen Wei}", "permissionType": "view"})"
            << "Only the file's owner can share it";
        QTest::newRow("share with a member waiting for approval")
            << "ana"
            << "POST"
            << "/api/files/share"
            << R"({"fileId": "{file:Notes.txt}", "targetUserId": "{user:Dana Novak}", "permissionType": "view"})"
            << "Dana Novak has not been approved yet";
        QTest::newRow("share with oneself")
            << "ana"
            << "POST"
            << "/api/files/share"
            << R"({"fileId": "{file:Notes.txt}", "targetUserId": "{user:Ana Lima}", "permissionType": "edit"})"
            << "You cannot share a file with yourself";
        QTest::newRow("share with an unknown permission")
            << "ana"
            << "POST"
            << "/api/files/share"
            << R"({"fileId": "{file:Notes.txt}", "targetUserId": "{user:Ben Okafor}", "permissionType": "owner"})"
            << R"(permissionType must be "view" or "edit")";
        QTest::newRow("send to an unknown Office ID")
            << "ana"
            << "POST"
            << "/api/files/send-by-office-id"
            << R"({"fileId": "{file:Notes.txt}", "targetOfficeId": "OFC-999999"})"
            << "No one has the Office ID OFC-999999";
        // The lower-case ID belongs to Ana herself. The hub has to match it without regard to case
        // before it compares recipient and sender; otherwise the answer would be that no one has
        // this ID.
        QTest::newRow("send to oneself")
            << "ana"
            << "POST"
            << "/api/files/send-by-office-id"
            << R"({"fileId": "{file:Notes.txt}", "targetOfficeId": "ofc-100002"})"
            << "You cannot send a file to yourself";
        QTest::newRow("send to a member waiting for approval")
            << "ana"
            << "POST"
            << "/api/files/send-by-office-id"
            << R"({"fileId": "{file:Notes.txt}", "targetOfficeId": "OFC-100005"})"
            << "Dana Novak has not been approved yet";
        // Two blanks must count as no ID at all, so the expected message asks for one and does not
        // complain about an unknown ID.
        QTest::newRow("send without an Office ID")
            << "ana"
            << "POST"
            << "/api/files/send-by-office-id"
            << R"({"fileId": "{file:Notes.txt}", "targetOfficeId": "  "})"
            << "Enter the recipient's Office ID";
        QTest::newRow("move into another member's folder")
            << "ana"
            << "POST"
            << "/api/folders/move-file"
            << R"({"fileId": "{file:Notes.txt}", "folderId": "{ben-folder:Drawings}"})"
            << "Folder not found";
        QTest::newRow("move someone else's file")
            << "ana"
            << "POST"
            << "/api/folders/move-file"
            << R"({"fileId": "{file:Floor Plan.pdf}", "folderId": "{folder:Invoices}"})"
            << "Only the file's owner can move it";
        QTest::newRow("move without a file") << "ana"
                                             << "POST"
                                             << "/api/folders/move-file"
                                             << R"({"folderId": null})"
                                             << "fileId is required";
        // "3" has no braces, so runRefusal() leaves it as text. The ids in the other rows are
        // written as strings too, but their placeholders are turned into numbers before sending.
        QTest::newRow("move with an id as text") << "ana"
                                                 << "POST"
                                                 << "/api/folders/move-file"
                                                 << R"({"fileId": "3", "folderId": null})"
                                                 << "fileId must be a whole number";
        QTest::newRow("folder without a name") << "ana"
                                               << "POST"
                                               << "/api/folders"
                                               << R"({"name": "   "})"
                                               << "Enter a folder name";
        // The seeded folder is called "Projects", so sibling names are compared without regard to
        // case. The message quotes the name as it was typed.
        QTest::newRow("folder named like a sibling")
            << "ana"
            << "POST"
            << "/api/folders"
            << R"({"name": "projects"})"
            << R"(A folder named "projects" already exists here)";
        QTest::newRow("folder in another member's folder")
            << "ana"
            << "POST"
            << "/api/folders"
            << R"({"name": "Mine now", "parentId": "{ben-folder:Drawings}"})"
            << "Folder not found";
        // The text is valid JSON but an array, which a client call taking a QJsonObject cannot
        // send; runRefusal() posts such a body as raw bytes.
        QTest::newRow("body that is not JSON") << "ana"
                                               << "POST"
                                               << "/api/folders"
                                               << "[1, 2]"
                                               << "The request body must be a JSON object";
    }
    void refusals() { runRefusal(); }

    // Sends two files in one request and reads them back, by listing and by download. The names
    // and contents are picked to strain the upload format: quotes and a non-ASCII letter in a
    // name, and a zero byte, a 0xff, line ends and a boundary-like line in the data.
    void uploadThenList() {
        ApiService ana = signedIn(kAna);
        const QByteArray pdf = pdf_samples::make({QSize(200, 200)});
        // The length has to be given because the data starts with a zero byte, where a constructor
        // without a length would stop and yield an empty array. The 18 bytes are the 17 written in
        // the literal and its terminating zero.
        const QByteArray binary("\x00\x01\xff\r\n--boundary\r\n", 18);
        const QString first = writeLocal(QStringLiteral("report \"final\" é.pdf"), pdf);
        const QString second = writeLocal(QStringLiteral("data.bin"), binary);

        const QJsonObject answer =
            call(ana.uploadFiles(QStringLiteral("/api/files/upload"), {first, second}));
        // The names are compared unsorted, so the answer must list the files in the order in which
        // they were sent.
        QCOMPARE(
            namesOf(answer[QStringLiteral("files")].toArray()),
            (QStringList{QStringLiteral("report \"final\" é.pdf"), QStringLiteral("data.bin")}));

        const QJsonArray mine =
            call(ana.get(QStringLiteral("/api/files/my")))[QStringLiteral("files")].toArray();
        for (const auto& [name, bytes] : {std::pair{QStringLiteral("report \"final\" é.pdf"), pdf},
                                          std::pair{QStringLiteral("data.bin"), binary}}) {
            const QJsonObject record = named(mine, name);
            QVERIFY2(!record.isEmpty(), qPrintable(name));
            // A null value is not the same as a missing one here: if the field were left out, the
            // record would give undefined and the comparison would fail.
            QCOMPARE(record[QStringLiteral("folder_id")],
                     QJsonValue(QJsonValue::Null)); // at the root
            QCOMPARE(record[QStringLiteral("file_size")].toInteger(), qint64{bytes.size()});
            QCOMPARE(record[QStringLiteral("is_locked")].toInt(), 0);
            // Fetched outside ApiService, which gives the test the plain status and the exact
            // bytes to compare.
            const RawAnswer stored = rawGet(fileUrl(record), *ana.token());
            QCOMPARE(stored.status, 200);
            QCOMPARE(stored.body, bytes);
        }
        // An upload with no files at all must be turned down, not answered with an empty list.
        QCOMPARE(refusal(ana.uploadFiles(QStringLiteral("/api/files/upload"), {})),
                 QStringLiteral("No files were uploaded"));
    }

    // A file's bytes come from disk as they are stored, with their length; HEAD gives the length
    // alone, and a file the member may not read is not found, whichever way it is asked.
    void fileDownloadStreamsWithItsLength() {
        // Uses a file of 3 MiB plus 5 bytes, so its size is no multiple of a usual buffer size and
        // the last piece read is a short one. A copy loop that drops or pads its final piece would
        // show in the length or in the bytes.
        ApiService ana = signedIn(kAna);
        QByteArray bytes(3 * 1024 * 1024 + 5, Qt::Uninitialized);
        // The array starts uninitialised, so the loop must set each byte. The i / 4093 term keeps
        // blocks of a power of two from being alike: byte 0 is 0, while byte 4096 is (126976 + 1)
        // & 0xff = 1. Two 4 KiB blocks next to each other that were swapped, or one sent twice,
        // would therefore change the content.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 31 + i / 4093) & 0xff);
        const QString local = writeLocal(QStringLiteral("large.bin"), bytes);
        const QJsonObject record = call(ana.uploadFiles(QStringLiteral("/api/files/upload"),
                                                        {local}))[QStringLiteral("files")]
                                       .toArray()
                                       .first()
                                       .toObject();
        const QByteArray size = QByteArray::number(bytes.size());
        const RawAnswer got = rawGet(fileUrl(record), *ana.token());
        QCOMPARE(got.status, 200);
        QCOMPARE(got.contentLength, size);
        QVERIFY(got.body == bytes);
        const QByteArray bearer = "Bearer " + ana.token()->toUtf8();
        // HEAD must state the same length as GET did while sending no body; the two answers are
        // checked against the same `size`.
        const RawAnswer head = rawRequest({"HEAD", fileUrl(record), bearer});
        QCOMPARE(head.status, 200);
        QCOMPARE(head.contentLength, size);
        QVERIFY(head.body.isEmpty());
        ApiService ben = signedIn(kBen);
        for (const QByteArray& method : {QByteArray("GET"), QByteArray("HEAD")})
            QCOMPARE(
                rawRequest({method, fileUrl(record), "Bearer " + ben.token()->toUtf8()}).status,
                404);
    }

    // Relies on the seeded chain Projects > 2024 > Q1 and takes each level from the one above it.
    // The top-level names are compared in the order received, so the tree has to arrive sorted by
    // name.
    void foldersAndBreadcrumb() {
        ApiService ana = signedIn(kAna);
        const QJsonArray tree = folderTree(ana);
        QCOMPARE(namesOf(tree, QStringLiteral("name")),
                 (QStringList{QStringLiteral("Invoices"), QStringLiteral("Photos"),
                              QStringLiteral("Projects")}));
        const QJsonObject projects =
            named(tree, QStringLiteral("Projects"), QStringLiteral("name"));
        QCOMPARE(projects[QStringLiteral("file_count")].toInt(), 1);
        const QJsonObject year = projects[QStringLiteral("children")][0].toObject();
        QCOMPARE(year[QStringLiteral("name")].toString(), QStringLiteral("2024"));
        const QJsonObject quarter = year[QStringLiteral("children")][0].toObject();
        QCOMPARE(quarter[QStringLiteral("name")].toString(), QStringLiteral("Q1"));

        // The contents of a folder cover one level: 2024 lists its own file and the folder Q1, but
        // nothing that lies inside Q1.
        const QJsonObject contents = call(ana.get(folderPath(year, QStringLiteral("/contents"))));
        QCOMPARE(namesOf(contents[QStringLiteral("files")].toArray()),
                 QStringList{QStringLiteral("Budget 2024.xlsx")});
        QCOMPARE(namesOf(contents[QStringLiteral("folders")].toArray(), QStringLiteral("name")),
                 QStringList{QStringLiteral("Q1")});

        // The client's dialog names no parent: the folder is made at the top.
        call(ana.post(QStringLiteral("/api/folders"),
                      QJsonObject{{QStringLiteral("name"), QStringLiteral("Drafts")}}));
        QVERIFY(
            namesOf(folderTree(ana), QStringLiteral("name")).contains(QStringLiteral("Drafts")));

        // The parent's id is passed on as the JSON value that came from the tree, so it stays a
        // number; the hub refuses ids sent as text, as the table of refusals shows for fileId.
        const QJsonObject march =
            call(ana.post(QStringLiteral("/api/folders"),
                          QJsonObject{{QStringLiteral("name"), QStringLiteral("March")},
                                      {QStringLiteral("parentId"),
                                       quarter[QStringLiteral("id")]}}))[QStringLiteral("folder")]
                .toObject();
        // The breadcrumb runs from the top-level folder down and ends with the folder asked about.
        // The last entry's id is compared too, because names alone would also match another folder
        // called March.
        const QJsonArray path = call(ana.get(
            QStringLiteral("/api/folders/breadcrumb/%1")
                .arg(march[QStringLiteral("id")].toInteger())))[QStringLiteral("breadcrumb")]
                                    .toArray();
        QCOMPARE(namesOf(path, QStringLiteral("name")),
                 (QStringList{QStringLiteral("Projects"), QStringLiteral("2024"),
                              QStringLiteral("Q1"), QStringLiteral("March")}));
        QCOMPARE(path.last()[QStringLiteral("id")], march[QStringLiteral("id")]);
    }

    // The rows settle what a search covers: parts of names in either case, Ana's own files and
    // those shared with her, and nothing else. The "%" row expects no result, so the sign has to
    // be matched as an ordinary character; taken as a wildcard, it would find every file she can
    // see.
    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("part of a name") << "report" << QStringList{"Quarterly Report.pdf"};
        QTest::newRow("any letter case, own and shared files")
            << "PDF"
            << QStringList{"Floor Plan.pdf", "Invoice 0042.pdf", "Office Policies.pdf",
                           "Q1 Summary.pdf", "Quarterly Report.pdf"};
        QTest::newRow("with a space") << "q1 summary" << QStringList{"Q1 Summary.pdf"};
        QTest::newRow("only the copy one may see") << "schedule" << QStringList{"Schedule.xlsx"};
        QTest::newRow("someone's private file") << "welcome" << QStringList{};
        QTest::newRow("no wildcards") << "%" << QStringList{};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        ApiService ana = signedIn(kAna);
        // The text is handed over as a query parameter and not pasted into the path, so the blank
        // in "q1 summary" and the bare "%" also exercise how the client encodes it.
        const QJsonObject answer = call(ana.get(QStringLiteral("/api/files/search"),
                                                ApiService::Query{{QStringLiteral("q"), query}}));
        QCOMPARE(sorted(namesOf(answer[QStringLiteral("results")].toArray())), sorted(found));
    }

    // Follows one share from Ana to Ben and then takes the notification it causes through its
    // whole life: unread, read, all read, deleted. The counts are relative to what Ben had before,
    // because the seeded store already gives him unread notifications.
    void shareNotifiesTheRecipient() {
        ApiService ana = signedIn(kAna);
        ApiService ben = signedIn(kBen);
        const int unreadBefore = unreadCount(ben);
        const QJsonArray users =
            call(ana.get(QStringLiteral("/api/admin/users")))[QStringLiteral("users")].toArray();
        // The list includes Dana, who is not approved, and the admin. The tables of refusals
        // depend on that, since they look up Dana's id by name to try sharing with her.
        QCOMPARE(users.size(), 5);
        QCOMPARE(named(users, QStringLiteral("Dana Novak"),
                       QStringLiteral("display_name"))[QStringLiteral("is_approved")]
                     .toInt(),
                 0);
        QCOMPARE(named(users, QStringLiteral("Office Admin"),
                       QStringLiteral("display_name"))[QStringLiteral("role")]
                     .toString(),
                 QStringLiteral("admin"));
        const QJsonObject notes = named(myFiles(ana), QStringLiteral("Notes.txt"));

        call(ana.post(QStringLiteral("/api/files/share"),
                      QJsonObject{{QStringLiteral("fileId"), notes[QStringLiteral("id")]},
                                  {QStringLiteral("targetUserId"),
                                   named(users, QStringLiteral("Ben Okafor"),
                                         QStringLiteral("display_name"))[QStringLiteral("id")]},
                                  {QStringLiteral("permissionType"), QStringLiteral("edit")}}));

        // The record Ben sees carries the same id as Ana's, so a share is a view of one file.
        // Sending by Office ID behaves differently: there the recipient gets a record of his own.
        const QJsonObject shared = named(
            call(ben.get(QStringLiteral("/api/files/shared-with-me")))[QStringLiteral("files")]
                .toArray(),
            QStringLiteral("Notes.txt"));
        QCOMPARE(shared[QStringLiteral("id")], notes[QStringLiteral("id")]);
        QCOMPARE(shared[QStringLiteral("permission_type")].toString(), QStringLiteral("edit"));
        QCOMPARE(shared[QStringLiteral("owner_name")].toString(), QStringLiteral("Ana Lima"));

        QJsonObject inbox = call(ben.get(QStringLiteral("/api/notifications")));
        QCOMPARE(inbox[QStringLiteral("unreadCount")].toInt(), unreadBefore + 1);
        // Notifications arrive newest first, so the one just caused is at index 0. The id kept
        // here drives the steps below.
        const QJsonObject newest = inbox[QStringLiteral("notifications")][0].toObject();
        QVERIFY2(newest[QStringLiteral("type")].toString().contains(QStringLiteral("share")),
                 qPrintable(newest[QStringLiteral("type")].toString()));
        QVERIFY(newest[QStringLiteral("title")].toString().contains(QStringLiteral("Notes.txt")));
        QCOMPARE(newest[QStringLiteral("is_read")].toInt(), 0);
        const qint64 id = newest[QStringLiteral("id")].toInteger();

        call(ben.post(QStringLiteral("/api/notifications/%1/read").arg(id)));
        inbox = call(ben.get(QStringLiteral("/api/notifications")));
        QCOMPARE(inbox[QStringLiteral("unreadCount")].toInt(), unreadBefore);
        QCOMPARE(inbox[QStringLiteral("notifications")][0][QStringLiteral("is_read")].toInt(), 1);

        // The new notification has been read by now, so a count above zero must come from the
        // seeded unread ones. Without any of those this check would fail.
        QVERIFY(
            call(ben.post(QStringLiteral("/api/notifications/read-all")))[QStringLiteral("updated")]
                .toInt() > 0);
        QCOMPARE(unreadCount(ben), 0);

        call(ben.deleteRequest(QStringLiteral("/api/notifications/%1").arg(id)));
        inbox = call(ben.get(QStringLiteral("/api/notifications")));
        // The deleted entry no longer leads the list, and the second delete below shows that its
        // id is gone altogether.
        QVERIFY(inbox[QStringLiteral("notifications")][0][QStringLiteral("id")].toInteger() != id);
        QCOMPARE(refusal(ben.deleteRequest(QStringLiteral("/api/notifications/%1").arg(id))),
                 QStringLiteral("Notification not found"));
    }

    // The lock state depends on who asks. The same file is locked for Ana, its owner, and not
    // locked for Ben, who holds the lock. While he holds it even the owner can neither delete the
    // file nor lock it, and both refusals name him.
    void editPermissionAndLocking() {
        ApiService ana = signedIn(kAna);
        ApiService ben = signedIn(kBen);
        // Ben, who may edit Ana's contract, is editing it.
        const QJsonObject contract = named(myFiles(ana), QStringLiteral("Contract Draft.docx"));
        QCOMPARE(contract[QStringLiteral("is_locked")].toInt(), 1);
        const QJsonObject bensView = named(
            call(ben.get(QStringLiteral("/api/files/shared-with-me")))[QStringLiteral("files")]
                .toArray(),
            QStringLiteral("Contract Draft.docx"));
        QCOMPARE(bensView[QStringLiteral("permission_type")].toString(), QStringLiteral("edit"));
        QCOMPARE(bensView[QStringLiteral("is_locked")].toInt(),
                 0); // his own lock does not stop him
        const QString path =
            QStringLiteral("/api/files/%1").arg(contract[QStringLiteral("id")].toInteger());
        QCOMPARE(refusal(ana.deleteRequest(path)),
                 QStringLiteral("\"Contract Draft.docx\" is being edited by Ben Okafor"));
        QCOMPARE(refusal(ana.post(path + QStringLiteral("/lock"))),
                 QStringLiteral("\"Contract Draft.docx\" is being edited by Ben Okafor"));

        // Ben releases the lock himself. Only after that does Ana's listing show the file as free
        // and her delete go through, which also takes the file out of Ben's shared list.
        call(ben.post(path + QStringLiteral("/unlock")));
        QCOMPARE(
            named(myFiles(ana), QStringLiteral("Contract Draft.docx"))[QStringLiteral("is_locked")]
                .toInt(),
            0);
        call(ana.deleteRequest(path));
        QVERIFY(named(call(ben.get(
                          QStringLiteral("/api/files/shared-with-me")))[QStringLiteral("files")]
                          .toArray(),
                      QStringLiteral("Contract Draft.docx"))
                    .isEmpty());
    }

    // Ana sends a file to Ben by his Office ID, written with blanks around it and in lower case.
    // It must still reach him, and the answer names the person found, so the client can show who
    // that was.
    void sendByOfficeId() {
        ApiService ana = signedIn(kAna);
        ApiService ben = signedIn(kBen);
        const QJsonObject report = named(myFiles(ana), QStringLiteral("Quarterly Report.pdf"));
        const QJsonObject answer = call(ana.post(
            QStringLiteral("/api/files/send-by-office-id"),
            QJsonObject{{QStringLiteral("fileId"), report[QStringLiteral("id")]},
                        {QStringLiteral("targetOfficeId"), QStringLiteral(" ofc-100003 ")}}));
        QCOMPARE(answer[QStringLiteral("targetUser")][QStringLiteral("displayName")].toString(),
                 QStringLiteral("Ben Okafor"));

        // Ben has a copy of his own, at the top of his files, with the same bytes.
        const QJsonObject copy = named(myFiles(ben), QStringLiteral("Quarterly Report.pdf"));
        QVERIFY(!copy.isEmpty());
        // A different id with equal bytes is what tells a copy from a share. The check that Ana's
        // list still has the report rules out that the file was simply handed over.
        QVERIFY(copy[QStringLiteral("id")] != report[QStringLiteral("id")]);
        QCOMPARE(copy[QStringLiteral("folder_id")], QJsonValue(QJsonValue::Null));
        QCOMPARE(rawGet(fileUrl(copy), *ben.token()).body,
                 rawGet(fileUrl(report), *ana.token()).body);
        QVERIFY(!named(myFiles(ana), QStringLiteral("Quarterly Report.pdf")).isEmpty());

        const QJsonObject newest =
            call(ben.get(QStringLiteral("/api/notifications")))[QStringLiteral("notifications")][0]
                .toObject();
        QCOMPARE(newest[QStringLiteral("type")].toString(), QStringLiteral("file_received"));
        QVERIFY(newest[QStringLiteral("title")].toString().contains(
            QStringLiteral("Quarterly Report.pdf")));
        // The notification points at Ben's copy, not at Ana's original, whose id would be of no
        // use to him as it was not shared with him.
        QCOMPARE(newest[QStringLiteral("file_id")], copy[QStringLiteral("id")]);
    }

    // Moves a file into a folder and back to the top, and checks each time that the folder's
    // contents and the file's own folder_id tell the same story.
    void moveFile() {
        ApiService ana = signedIn(kAna);
        const QJsonObject notes = named(myFiles(ana), QStringLiteral("Notes.txt"));
        const QJsonObject invoices =
            named(folderTree(ana), QStringLiteral("Invoices"), QStringLiteral("name"));
        // Takes a QJsonValue so that one lambda serves both directions: a folder's id moves the
        // file there, and an explicit null moves it to the top.
        const auto move = [&](const QJsonValue& folderId) {
            return ana.post(QStringLiteral("/api/folders/move-file"),
                            QJsonObject{{QStringLiteral("fileId"), notes[QStringLiteral("id")]},
                                        {QStringLiteral("folderId"), folderId}});
        };
        // Asks the hub again at each use, because the listing has to be compared before and after
        // the second move.
        const auto invoiceNames = [&] {
            return namesOf(call(ana.get(
                folderPath(invoices, QStringLiteral("/contents"))))[QStringLiteral("files")]
                               .toArray());
        };

        call(move(invoices[QStringLiteral("id")]));
        QVERIFY(invoiceNames().contains(QStringLiteral("Notes.txt")));
        // The tree's count has to follow the move: Notes.txt is one of the two files now in
        // Invoices.
        QCOMPARE(named(folderTree(ana), QStringLiteral("Invoices"),
                       QStringLiteral("name"))[QStringLiteral("file_count")]
                     .toInt(),
                 2);
        QCOMPARE(named(myFiles(ana), QStringLiteral("Notes.txt"))[QStringLiteral("folder_id")],
                 invoices[QStringLiteral("id")]);

        call(move(QJsonValue::Null));
        QVERIFY(!invoiceNames().contains(QStringLiteral("Notes.txt")));
        QCOMPARE(named(myFiles(ana), QStringLiteral("Notes.txt"))[QStringLiteral("folder_id")],
                 QJsonValue(QJsonValue::Null));
    }

    // Looks at the hub's folder on disk as well as at its answers. The number of stored files is
    // taken before the request, so the test does not depend on how many the seed creates. The
    // second delete must be refused and not quietly succeed.
    void deleteFile() {
        ApiService ana = signedIn(kAna);
        const QString stored = QDir(hubDir()).filePath(QStringLiteral("files"));
        const qsizetype before = filesIn(stored).size();
        const QJsonObject notes = named(myFiles(ana), QStringLiteral("Notes.txt"));
        const QString path =
            QStringLiteral("/api/files/%1").arg(notes[QStringLiteral("id")].toInteger());

        call(ana.deleteRequest(path));
        QVERIFY(named(myFiles(ana), QStringLiteral("Notes.txt")).isEmpty());
        QCOMPARE(filesIn(stored).size(), before - 1); // the bytes went too
        QCOMPARE(refusal(ana.deleteRequest(path)), QStringLiteral("File not found"));
    }

    // Every page has a different size, so the sizes work as labels: 200, 300, 400 in the result
    // proves both that no page was lost and that the documents were joined in upload order.
    void mergePdfs() {
        ApiService ana = signedIn(kAna);
        const QString first =
            writeLocal(QStringLiteral("a.pdf"), pdf_samples::make({QSize(200, 200)}));
        const QString second = writeLocal(QStringLiteral("b.pdf"),
                                          pdf_samples::make({QSize(300, 300), QSize(400, 400)}));
        const QJsonObject answer =
            call(ana.uploadFiles(QStringLiteral("/api/pdf/merge"), {first, second}));
        QCOMPARE(answer[QStringLiteral("filename")].toString(), QStringLiteral("merged.pdf"));

        const RawAnswer merged =
            rawGet(downloadUrl(answer[QStringLiteral("downloadToken")].toString()), *ana.token());
        QCOMPARE(merged.status, 200);
        QCOMPARE(pdf_samples::pageSizes(merged.body),
                 (QList<QSize>{QSize(200, 200), QSize(300, 300), QSize(400, 400)}));
    }

    // Needs a hub that can find Ghostscript, since the tool is refused without it. The two files
    // are uploaded together and each gets a result, with its own name and download token.
    void grayscalePdfs() {
        ApiService ana = signedIn(kAna);
        const QByteArray colour = pdf_samples::make({QSize(200, 200)});
        // Makes sure that the sample does set an RGB fill colour. Without that, finding no colour
        // operators in the result would prove nothing.
        QVERIFY(pdf_samples::pageContents(colour).contains(" rg"));
        // The upper-case extension is on purpose: the result must be called Colour_grayscale.pdf,
        // so ".PDF" has to be recognised and replaced, not kept in the middle of the name.
        const QString first = writeLocal(QStringLiteral("Colour.PDF"), colour);
        const QString second = writeLocal(QStringLiteral("two pages.pdf"),
                                          pdf_samples::make({QSize(300, 300), QSize(400, 400)}));
        const QJsonArray files = call(ana.uploadFiles(QStringLiteral("/api/pdf/grayscale"),
                                                      {first, second}))[QStringLiteral("files")]
                                     .toArray();
        QCOMPARE(namesOf(files), (QStringList{QStringLiteral("Colour_grayscale.pdf"),
                                              QStringLiteral("two pages_grayscale.pdf")}));

        // Expected page sizes by file, in the same order as the uploads; the loop pairs them with
        // the answer by index, which the comparison of names above has already confirmed.
        const QList<QList<QSize>> pages{{QSize(200, 200)}, {QSize(300, 300), QSize(400, 400)}};
        // In PDF page contents, rg and RG set an RGB fill or stroke colour, k and K a CMYK one,
        // and g and G a grey one. The word boundaries are essential: without them the grey pattern
        // would match the g inside "rg" and accept a page that is still in colour.
        static const QRegularExpression colourOperator(QStringLiteral("\\b(rg|RG|k|K)\\b"));
        static const QRegularExpression greyOperator(QStringLiteral("\\b(g|G)\\b"));
        for (qsizetype i = 0; i < files.size(); ++i) {
            const RawAnswer result = rawGet(
                downloadUrl(files[i][QStringLiteral("downloadToken")].toString()), *ana.token());
            QCOMPARE(result.status, 200);
            QCOMPARE(pdf_samples::pageSizes(result.body), pages[i]);
            const QString contents = QString::fromLatin1(pdf_samples::pageContents(result.body));
            QVERIFY2(!contents.contains(colourOperator), qPrintable(contents));
            QVERIFY2(contents.contains(greyOperator), qPrintable(contents));
            // The whole file is searched as well, because a colour space can be named in an object
            // outside the page contents examined above.
            QVERIFY(!result.body.contains("/DeviceRGB"));
        }
    }

    // In the rows with a bad document it is always the second one. pdfRefusals() names its files
    // by index from zero, so the message must blame "file1.pdf" and not the good "file0.pdf"
    // before it.
    void pdfRefusals_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QList<QByteArray>>("documents");
        QTest::addColumn<QString>("refused");
        const QByteArray pdf = pdf_samples::make({QSize(200, 200)});
        // Starts with a proper PDF header but has no pages, cross-reference table or trailer, so a
        // check of the first bytes alone would let it through.
        const QByteArray broken = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n";
        const QString unreadable = QStringLiteral("\"file1.pdf\" is not a PDF that can be read");
        QTest::newRow("merge of one")
            << "merge" << QList<QByteArray>{pdf} << "Select at least 2 PDF files";
        QTest::newRow("merge with a broken PDF")
            << "merge" << QList<QByteArray>{pdf, broken} << unreadable;
        QTest::newRow("merge with a text file")
            << "merge" << QList<QByteArray>{pdf, "just some text"} << unreadable;
        QTest::newRow("grayscale of nothing")
            << "grayscale" << QList<QByteArray>{} << "Select at least 1 PDF file";
        QTest::newRow("grayscale with a broken PDF")
            << "grayscale" << QList<QByteArray>{pdf, broken} << unreadable;
    }
    void pdfRefusals() {
        QFETCH(QString, tool);
        QFETCH(QList<QByteArray>, documents);
        QFETCH(QString, refused);
        ApiService ana = signedIn(kAna);
        QStringList paths;
        // The index becomes part of the name, which is how the expected message can tell which
        // document was at fault. With no documents the list stays empty and the request goes out
        // without files.
        for (qsizetype i = 0; i < documents.size(); ++i)
            paths << writeLocal(QStringLiteral("file%1.pdf").arg(i), documents[i]);
        QCOMPARE(refusal(ana.uploadFiles(QStringLiteral("/api/pdf/") + tool, paths)), refused);
        // Nothing half-made stays behind.
        QCOMPARE(filesIn(QDir(hubDir()).filePath(QStringLiteral("results"))), QStringList{});
        QCOMPARE(QDir(QDir(hubDir()).filePath(QStringLiteral("work")))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{});
    }

    // The first row works out its expected value on the machine running the test, so it holds with
    // or without Ghostscript installed. The second points at a path that does not exist and so
    // covers the missing case everywhere.
    void pdfStatusIsTruthful_data() {
        QTest::addColumn<QString>("ghostscript");
        QTest::addColumn<bool>("available");
        QTest::newRow("as installed")
            << "gs" << !QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty();
        QTest::newRow("missing") << "/nonexistent/gs" << false;
    }
    void pdfStatusIsTruthful() {
        QFETCH(QString, ghostscript);
        QFETCH(bool, available);
        // Must come before signing in, because a client made earlier would still hold the address
        // of the hub that init() started.
        restartWith({QStringLiteral("--ghostscript"), ghostscript});
        ApiService ana = signedIn(kAna);
        const QJsonObject status = call(ana.get(QStringLiteral("/api/pdf/status")));
        QCOMPARE(status.value(QStringLiteral("ghostscriptAvailable")), QJsonValue(available));
        // Reporting the tool as missing is not enough; using it must also fail with a message that
        // says why. When it is available, grayscalePdfs() covers the actual work.
        if (!available) {
            const QString pdf =
                writeLocal(QStringLiteral("a.pdf"), pdf_samples::make({QSize(200, 200)}));
            QCOMPARE(refusal(ana.uploadFiles(QStringLiteral("/api/pdf/grayscale"), {pdf})),
                     QStringLiteral("Ghostscript is not available on the hub"));
        }
    }

    // The order of the requests is the test. Ben's attempt and the one with a forged session come
    // first and must not use up the link, then Ana's succeeds, and her second finds it gone.
    void downloadTokenIsSingleUseAndPersonal() {
        ApiService ana = signedIn(kAna);
        ApiService ben = signedIn(kBen);
        const QString url = downloadUrl(mergeTwo(ana));
        QCOMPARE(rawGet(url, *ben.token()).status, 404); // not his
        // An unknown session gives 401, while a valid session with a link that is not its own
        // gives 404, the same status as for a link already used.
        QCOMPARE(rawGet(url, QStringLiteral("forged")).status, 401);
        QCOMPARE(rawGet(url, *ana.token()).status, 200); // still there for its owner
        const RawAnswer again = rawGet(url, *ana.token());
        QCOMPARE(again.status, 404);
        QCOMPARE(QJsonDocument::fromJson(again.body)[QStringLiteral("error")].toString(),
                 QStringLiteral("This download link is invalid or has expired"));
        // The result is removed from disk once it has been fetched, so a used link leaves no file
        // behind.
        QCOMPARE(filesIn(QDir(hubDir()).filePath(QStringLiteral("results"))), QStringList{});
    }

    void downloadTokenExpires() {
        // The hub counts whole seconds of the system clock: a link made within the second `made`
        // or before it has expired once the clock reads made + lifetime, and one made now is
        // good for lifetime - 1 seconds at least.
        constexpr int lifetime = 3;
        // The default lifetime is replaced by a short one so that the test can wait it out.
        restartWith({QStringLiteral("--download-lifetime"), QString::number(lifetime)});
        ApiService ana = signedIn(kAna);
        const QString late = downloadUrl(mergeTwo(ana));
        // Read after the merge has been answered, so it cannot be earlier than the second in which
        // the link was made. If the link dates from second 100 and this reads 101, the wait lasts
        // until 104, past the link's end at 103. The timeout is (3 + 2) * 1000 = 5000 ms, which
        // leaves room for that wait.
        const qint64 made = QDateTime::currentSecsSinceEpoch();
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() >= made + lifetime,
                                 (lifetime + 2) * 1000);
        // A link made after the wait still works, which shows that the 404 for the old one comes
        // from its age and not from a hub that has stopped serving downloads.
        const QString fresh = downloadUrl(mergeTwo(ana));
        QCOMPARE(rawGet(fresh, *ana.token()).status, 200);
        QCOMPARE(rawGet(late, *ana.token()).status, 404);
    }

    // Creates one of each thing that has to last (a session, a file, a folder, a move and a
    // password) and then stops and starts the same hub on the same folder. restartWith() is not
    // used here, as the options stay the same.
    void restartKeepsEverything() {
        ApiService ana = signedIn(kAna);
        const QByteArray bytes("kept across a restart\n");
        const QJsonObject file = call(ana.uploadFiles(
            QStringLiteral("/api/files/upload"),
            {writeLocal(QStringLiteral("kept.txt"), bytes)}))[QStringLiteral("files")][0]
                                     .toObject();
        const QJsonObject folder =
            call(ana.post(QStringLiteral("/api/folders"),
                          QJsonObject{{QStringLiteral("name"),
                                       QStringLiteral("Kept")}}))[QStringLiteral("folder")]
                .toObject();
        call(ana.post(QStringLiteral("/api/folders/move-file"),
                      QJsonObject{{QStringLiteral("fileId"), file[QStringLiteral("id")]},
                                  {QStringLiteral("folderId"), folder[QStringLiteral("id")]}}));
        ApiService api = client();
        call(api.post(QStringLiteral("/api/auth/set-password"),
                      credentials(kChenCode, QStringLiteral("chen-pass"))));

        QVERIFY(m_hub->stop());
        QVERIFY2(m_hub->start(), m_hub->output().constData());
        // A store that already holds data must not be seeded again; doing so could add to or
        // replace what the test has just created.
        QVERIFY(!m_hub->output().contains("Seeding"));
        // The clients are given the base URL as it is after the restart and keep the tokens they
        // had. That is what makes the next requests a test of whether sessions outlive the
        // process.
        ana.setHub(QUrl(m_hub->baseUrl()));
        api.setHub(QUrl(m_hub->baseUrl()));

        // Ana's session, folder and file are all still there.
        const QJsonArray kept =
            call(ana.get(folderPath(folder, QStringLiteral("/contents"))))[QStringLiteral("files")]
                .toArray();
        // The one listing confirms three things at once: the folder's id is still valid, the
        // file's record exists, and the move was saved.
        QCOMPARE(namesOf(kept), QStringList{QStringLiteral("kept.txt")});
        QCOMPARE(rawGet(fileUrl(kept[0].toObject()), *ana.token()).body, bytes);
        QCOMPARE(call(ana.get(QStringLiteral("/api/admin/users")))[QStringLiteral("users")]
                     .toArray()
                     .size(),
                 5);
        // Chen's new password too.
        QCOMPARE(call(api.post(QStringLiteral("/api/auth/lookup-invite"),
                               QJsonObject{{QStringLiteral("inviteCode"),
                                            kChenCode}}))[QStringLiteral("isFirstTime")],
                 QJsonValue(false));
        QVERIFY(!signedIn({kChenCode, QStringLiteral("chen-pass")}).token()->isEmpty());
    }

    // A run that stopped between writing a file and its record leaves a file that nothing names;
    // the next start removes every such file, says how many, and keeps every named one.
    void orphansAreRemovedAtStart() {
        // The listing and the names on disk are recorded while the hub still runs, to be compared
        // in full after the clean-up at the next start.
        ApiService ana = signedIn(kAna);
        const QJsonArray mine = myFiles(ana);
        const QString files = QDir(hubDir()).filePath(QStringLiteral("files"));
        const QString results = QDir(hubDir()).filePath(QStringLiteral("results"));
        const QStringList kept = filesIn(files);
        // The strays are planted while the hub is down, because the clean-up under test happens
        // when it starts.
        QVERIFY(m_hub->stop());
        LocalFiles strays;
        // Two strays go into files and one into results, which makes the 3 in the expected
        // message. "part-0" looks nothing like the other two names, so the clean-up cannot depend
        // on one form of name. QFile::copy does not overwrite, so a name already in use would fail
        // the check instead of destroying a real file.
        for (const QString& stray :
             {QDir(files).filePath(QStringLiteral("0123456789abcdef0123456789abcdef")),
              QDir(files).filePath(QStringLiteral("part-0")),
              QDir(results).filePath(QStringLiteral("fedcba9876543210fedcba9876543210"))})
            QVERIFY(QFile::copy(strays.write(QStringLiteral("stray"), "stray"), stray));

        QVERIFY2(m_hub->start(), m_hub->output().constData());
        QVERIFY2(m_hub->output().contains("Removed 3 orphan files from the store\n"),
                 m_hub->output().constData());
        // Exactly the earlier names must remain, which catches a clean-up that removes too much as
        // well as one that removes too little. The download further down shows that a named file
        // is still readable too.
        QCOMPARE(filesIn(files), kept);
        QCOMPARE(filesIn(results), QStringList{});
        ana.setHub(QUrl(m_hub->baseUrl()));
        QCOMPARE(myFiles(ana), mine);
        QCOMPARE(rawGet(fileUrl(named(mine, QStringLiteral("Notes.txt"))), *ana.token()).status,
                 200);

        // A second start finds nothing to remove and must not mention orphans. This relies on
        // output() holding the latest run only, since the run before did print such a line.
        QVERIFY(m_hub->stop());
        QVERIFY2(m_hub->start(), m_hub->output().constData());
        QVERIFY2(!m_hub->output().contains("orphan"), m_hub->output().constData());
    }

private:
    // Usable only between init() and cleanup(), while m_data is set. The hub gets a subfolder of
    // the temporary folder, which init() fills from the template.
    [[nodiscard]] QString hubDir() const { return m_data->filePath(QStringLiteral("hub")); }

    // Restarts the test's hub on its data folder with more options.
    void restartWith(const QStringList& arguments) {
        // The assignment destroys the previous HubProcess before start() is called. Base URLs and
        // clients taken earlier belong to that old process, so tests call this first. A failed
        // start returns from this helper only; the calling test goes on.
        m_hub = std::make_unique<HubProcess>(hubDir(), arguments);
        QVERIFY2(m_hub->start(), m_hub->output().constData());
    }

    // A client with no token, for the sign-in calls and for requests that must be refused without
    // one. It keeps the base URL it was made with.
    [[nodiscard]] ApiService client() const { return clientOf(m_hub->baseUrl()); }
    // The leading :: is needed to reach the free function from the support code; inside the class
    // this member hides it.
    [[nodiscard]] ApiService signedIn(const Member& member) const {
        return ::signedIn(m_hub->baseUrl(), member);
    }

    [[nodiscard]] QString writeLocal(const QString& name, const QByteArray& bytes) {
        return m_local->write(name, bytes);
    }

    // Returns the top-level folders, each with its subfolders nested under "children"; flattened()
    // turns that into one list.
    [[nodiscard]] static QJsonArray folderTree(ApiService& api) {
        return call(api.get(QStringLiteral("/api/folders/tree")))[QStringLiteral("folders")]
            .toArray();
    }
    // A reply without the field would read as 0, so the tests compare it with an earlier count or
    // follow it with further checks.
    [[nodiscard]] static int unreadCount(ApiService& api) {
        return call(api.get(QStringLiteral("/api/notifications")))[QStringLiteral("unreadCount")]
            .toInt();
    }
    // Gives a path for ApiService, which adds the hub's address itself. fileUrl() and
    // downloadUrl() below return complete addresses because the raw requests need them.
    [[nodiscard]] static QString folderPath(const QJsonObject& folder, const QString& suffix) {
        return QStringLiteral("/api/folders/%1").arg(folder[QStringLiteral("id")].toInteger()) +
               suffix;
    }
    [[nodiscard]] QString fileUrl(const QJsonObject& file) const {
        return m_hub->baseUrl() +
               QStringLiteral("/api/files/%1/download").arg(file[QStringLiteral("id")].toInteger());
    }
    [[nodiscard]] QString downloadUrl(const QString& token) const {
        return m_hub->baseUrl() + QStringLiteral("/api/pdf/download/") + token;
    }
    // Uploads the same one-page document twice, which satisfies the minimum of two files. The
    // token returned belongs to the member signed in on `api`, and the merged file waits in the
    // hub's results folder until it is fetched or expires.
    [[nodiscard]] QString mergeTwo(ApiService& api) {
        const QString pdf =
            writeLocal(QStringLiteral("one.pdf"), pdf_samples::make({QSize(200, 200)}));
        return call(api.uploadFiles(QStringLiteral("/api/pdf/merge"),
                                    {pdf, pdf}))[QStringLiteral("downloadToken")]
            .toString();
    }

    // Ids by name, as Ana and Ben see them, for the placeholders of the refusal tables:
    // {file:...}, {folder:...}, {user:...}, {ben-file:...}, {ben-folder:...}, {ben-notification}.
    [[nodiscard]] QHash<QString, qint64> knownIds(ApiService& ana) {
        // A later entry with the same key replaces an earlier one. A file shared with Ana
        // therefore wins over her own file of the same name under "file:", and a folder visited
        // later in the tree wins over one visited before it.
        QHash<QString, qint64> ids;
        const auto add = [&ids](const QString& prefix, const QJsonArray& records,
                                const QString& key) {
            for (const QJsonValue& record : records)
                ids.insert(prefix + record[key].toString(),
                           record[QStringLiteral("id")].toInteger());
        };
        // Ben is signed in separately, because his files, folders and notifications cannot be
        // listed with Ana's session.
        ApiService ben = signedIn(kBen);
        add(QStringLiteral("file:"), myFiles(ana), QStringLiteral("filename"));
        add(QStringLiteral("file:"),
            call(ana.get(QStringLiteral("/api/files/shared-with-me")))[QStringLiteral("files")]
                .toArray(),
            QStringLiteral("filename"));
        add(QStringLiteral("folder:"), flattened(folderTree(ana)), QStringLiteral("name"));
        add(QStringLiteral("user:"),
            call(ana.get(QStringLiteral("/api/admin/users")))[QStringLiteral("users")].toArray(),
            QStringLiteral("display_name"));
        add(QStringLiteral("ben-file:"), myFiles(ben), QStringLiteral("filename"));
        add(QStringLiteral("ben-folder:"), flattened(folderTree(ben)), QStringLiteral("name"));
        ids.insert(
            QStringLiteral("ben-notification"),
            call(ben.get(QStringLiteral(
                "/api/notifications")))[QStringLiteral("notifications")][0][QStringLiteral("id")]
                .toInteger());
        return ids;
    }

    // Both tables of refusals share these columns, and runRefusal() fetches them by name. Each row
    // has to supply its values in this order; an empty body means that the request is sent without
    // one.
    static void refusalColumns() {
        QTest::addColumn<QString>(
            "who"); // "nobody" (no token), "stranger" (a made-up token), "ana"
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body"); // JSON; a string "{name}" stands for that id
        QTest::addColumn<QString>("refused");
    }

    // Turns a table row into a request: choose the session, replace the placeholders with real
    // ids, send, and compare the hub's message. The ids are looked up at run time because the
    // tables are built from names alone and so do not depend on how the seed numbers its records.
    void runRefusal() {
        QFETCH(QString, who);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, refused);
        // Captures what is between the braces: lower-case letters and hyphens, optionally followed
        // by a colon and a name that may contain blanks and dots. "{ben-notification}" and
        // "{file:Floor Plan.pdf}" both match. The opening brace of a JSON body does not, because a
        // quote follows it.
        static const QRegularExpression placeholder(QStringLiteral("\\{([a-z-]+(?::[^}]+)?)\\}"));
        ApiService api = who == QStringLiteral("ana") ? signedIn(kAna) : client();
        // The lookup needs Ana's session, so it runs only if the row has a placeholder. The rows
        // for "nobody" and "stranger" have none and must stay that way, or knownIds() would be
        // called with a client that is not signed in.
        const QHash<QString, qint64> ids =
            (path + body).contains(placeholder) ? knownIds(api) : QHash<QString, qint64>{};
        // Stops the whole run on an unknown name. Falling back to 0 would be worse: the hub would
        // answer that nothing was found, and a row expecting just that would pass because of a
        // typing mistake.
        const auto idFor = [&ids](const QString& name) {
            if (!ids.contains(name))
                qFatal("no id for %s", qPrintable(name));
            return ids.value(name);
        };
        // The matches are taken from the unchanged `path` while the copy is edited, so replacing
        // one does not upset the search for the next. With id 7, "/api/files/{file:Floor
        // Plan.pdf}/lock" becomes "/api/files/7/lock".
        QString resolvedPath = path;
        for (const QRegularExpressionMatch& match : placeholder.globalMatch(path))
            resolvedPath.replace(match.captured(0), QString::number(idFor(match.captured(1))));
        QJsonObject json = QJsonDocument::fromJson(body.toUtf8()).object();
        // Looks at the top-level values only. A string is replaced if the placeholder is the whole
        // of it, and it becomes a JSON number, not digits in quotes. Other strings stay as they
        // are, and values that are not strings read as empty here and never match.
        for (auto it = json.begin(); it != json.end(); ++it) {
            const QRegularExpressionMatch match = placeholder.match(it.value().toString());
            if (match.hasMatch() && match.capturedLength() == it.value().toString().size())
                it.value() = qint64{idFor(match.captured(1))};
        }

        if (who == QStringLiteral("stranger"))
            api.setToken(QStringLiteral("c29tZSBtYWRlLXVwIHRva2VuIHRoYXQgbm9ib2R5IGhhcw"));
        QString got;
        // A body that is not a JSON object was parsed to an empty one above, so it has to be sent
        // as the original text. decodeAnswer() then reads the reply and reports a refusal by
        // throwing, which gives this branch a message to compare like the others.
        if (!body.isEmpty() && !QJsonDocument::fromJson(body.toUtf8()).isObject()) {
            const RawAnswer answer = rawPost(api.hub().toString() + resolvedPath,
                                             api.token().value_or(QString()), body.toUtf8());
            try {
                (void)decodeAnswer(answer.status, answer.body, QStringLiteral("Request failed"));
                // Reached only if nothing was thrown. The text matches no expected message, so the
                // comparison at the end fails and shows that the request went through.
                got = QStringLiteral("(accepted)");
            } catch (const ApiException& e) {
                got = e.message();
            }
        } else if (method == "GET") {
            got = refusal(api.get(resolvedPath));
        } else if (method == "DELETE") {
            got = refusal(api.deleteRequest(resolvedPath));
        } else {
            // Any method other than GET and DELETE is sent as POST. An empty body column sends no
            // body at all, which is not the same as sending an empty object.
            got = refusal(body.isEmpty() ? api.post(resolvedPath) : api.post(resolvedPath, json));
        }
        QCOMPARE(got, refused);
    }

    // The seeded store that each row copies. It lives as long as the test object and is written to
    // only while initTestCase() runs its hub.
    QTemporaryDir m_template;
    std::unique_ptr<QTemporaryDir> m_data;
    // Made once and not reset by cleanup(), unlike the hub's folder, so the local files that tests
    // upload stay available for the whole run.
    std::unique_ptr<LocalFiles> m_local = std::make_unique<LocalFiles>();
    // Declared last, so it is destroyed first should cleanup() not have reset it; the folders the
    // hub uses are still there at that point.
    std::unique_ptr<HubProcess> m_hub;
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(DevhubTest)
#include "devhub_test.moc"
