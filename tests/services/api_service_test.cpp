/*
 * Runs an HTTP client against hubs that listen on the local machine and checks both what a caller
 * gets back and what went over the wire. Tests script a reply by method and path, make a call, and
 * reduce its result to an Outcome, which puts an answer and the different exceptions in one
 * comparable form. run waits for a call to end; settle leaves it running, so that a test can hold,
 * release or destroy the hub in the meantime. The helpers build bodies of exact size or awkward
 * content. Replies, limits and tokens must be set before the call they are meant for.
 */
#include "services/api_service.h"
#include "services/health_probe.h"
#include "services/hub_json.h"
#include "services/result_download.h"
#include "support/console_capture.h"
#include "support/fake_hub.h"
#include "support/gathering_reader.h"
#include "support/hostile_answers.h"
#include "support/hub_fixture.h"
#include "support/keep_alive_hub.h"
#include "support/wait_for.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

// QTest keeps the values of a data table as QVariant, so the types used in addColumn and QFETCH
// have to be known to the meta-type system.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(FakeHub::Reply)

namespace {

// What a finished call gave: its answer, or the kind and text of its failure.
struct Outcome {
    // Compared as plain strings, so that a data row can name the failure it expects and a mismatch
    // prints readable words.
    QString kind; // "ok", "api", "network", "format", "type", "dropped"
    // Filled from errorText for the four failures that carry a message; stays empty for "ok" and
    // "dropped".
    QString text;
    // Set for "ok" alone. After a failure it is an empty object, which is what tests that compare
    // it unconditionally expect.
    QJsonObject answer;
    // Taken from NetworkError::hubUnreachable, so it stays false for the other kinds. A "network"
    // outcome may have it either way: a refused connection sets it, an answer cut short does not.
    bool unreachable = false;
};

// An answer that its call dropped unread.
struct Dropped {};

// The outcome of `call`, which returns the answer or throws.
template <typename Call> Outcome classify(Call call) {
    // The call is made inside the try, so that a failure thrown while it is being set up is
    // classified like one thrown later. An exception of a type not caught below passes through to
    // the caller instead of becoming an outcome.
    try {
        return {.kind = QStringLiteral("ok"), .answer = call()};
    } catch (const ApiException& e) {
        return {.kind = QStringLiteral("api"), .text = errorText(e)};
    } catch (const NetworkError& e) {
        return {.kind = QStringLiteral("network"),
                .text = errorText(e),
                .unreachable = e.hubUnreachable()};
    } catch (const FormatError& e) {
        return {.kind = QStringLiteral("format"), .text = errorText(e)};
    } catch (const TypeError& e) {
        return {.kind = QStringLiteral("type"), .text = errorText(e)};
    } catch (const Dropped&) {
        // A dropped answer has neither text nor content; the kind is all that tells it from an
        // empty "ok".
        return {.kind = QStringLiteral("dropped")};
    }
}

// The lambda takes `task` by reference and moves it out, which holds because classify calls it
// exactly once and before run returns. The task is used up: a second run needs a new call.
Outcome run(QCoro::Task<QJsonObject> task) {
    return classify([&] { return waitForTask(std::move(task)); });
}

// A call left running: its outcome once it completes.
using Settled = std::shared_ptr<std::optional<Outcome>>;
// Both parameters are taken by value and so live in the coroutine's frame across the wait. The
// shared pointer lets the coroutine write its result even if the test function that started it has
// already returned after a failed check.
QCoro::Task<> settle(QCoro::Task<QJsonObject> task, Settled into) {
    std::optional<QJsonObject> answer;
    std::exception_ptr failure;
    try {
        // The wait happens here and not inside the lambda given to classify, because that lambda
        // is an ordinary function and cannot co_await.
        answer = co_await std::move(task);
    } catch (...) {
        // Kept with its original type, so that rethrowing it below lets classify choose the same
        // branch as it would for a direct call.
        failure = std::current_exception();
    }
    *into = classify([&] {
        // Turns the stored result back into what classify expects, a callable that returns or
        // throws. `into` gets its value in one step at the end, so has_value() means that the call
        // is over.
        if (failure)
            std::rethrow_exception(failure);
        // With no failure stored, the assignment after co_await has run, so the optional holds a
        // value here.
        return *answer;
    });
}

// A call that may drop its answer, as one that fails with Dropped when it does.
QCoro::Task<QJsonObject> orDropped(QCoro::Task<std::optional<QJsonObject>> task) {
    // Awaiting passes on a failure of the call unchanged; only a call that ended well without an
    // answer goes on to the check for Dropped.
    const std::optional<QJsonObject> answer = co_await std::move(task);
    if (!answer)
        throw Dropped{};
    // The plain object gives the task the type that run and settle take, so calls that may drop
    // their answer need no helpers of their own.
    co_return *answer;
}

// A JSON object of exactly `size` bytes.
QByteArray objectOfSize(qint64 size) {
    // The frame has 10 bytes: 8 up to the opening quote of the value and 2 to close it. The body
    // starts as `size` letters and both ends are overwritten in place, so its length never
    // changes: size 12 gives two letters of padding. `size` must be at least 10, or the ends would
    // overlap.
    const QByteArray frame = R"({"pad":""})";
    QByteArray body(size, 'x');
    body.replace(0, 8, frame.left(8));
    body.replace(size - 2, 2, frame.right(2));
    return body;
}

// The path of a file in `dir` holding one byte, for an upload; empty when it could not be written.
QString oneByteFile(const QTemporaryDir& dir) {
    // The file lives in the caller's temporary folder, so `dir` has to outlive the upload that
    // reads it.
    QFile file(dir.filePath(QStringLiteral("a.txt")));
    // QFile closes, and so flushes, when it goes out of scope on return; the caller can hand the
    // path to an upload at once. Callers check for the empty path before using it.
    if (!file.open(QIODevice::WriteOnly) || file.write("a") != 1)
        return {};
    return file.fileName();
}

// Appends the answer's "which" to `order` when the call completes, or "failed".
QCoro::Task<> appendWhich(QCoro::Task<QJsonObject> call, QStringList& order) {
    // `order` is a reference kept across the wait, so the list must outlive the coroutine.
    // Declaring it before the tasks in the test sees to that.
    try {
        const QJsonObject answer = co_await std::move(call);
        order.append(answer.value(QStringLiteral("which")).toString());
    } catch (const HubError&) {
        // Swallowed on purpose: the test wants the moment of the failure in the same list as the
        // completions, not an exception coming out of the task.
        order.append(QStringLiteral("failed"));
    }
}

// A listing of `count` files whose body passes a megabyte, so that it is decoded off the
// window's thread and cut into several slices; `broken` puts an entry that is no JSON into it.
QByteArray largeListing(int count, bool broken = false) {
    // Plain literals: moc loses its way in raw ones whose brackets do not pair.
    QByteArray body = "{\"total\": " + QByteArray::number(count) + ", \"files\": [";
    // An entry is 200 bytes of padding plus some 90 bytes of other fields. With a count of 5000
    // the body comes to more than 1.4 million bytes, past the megabyte that the tests rely on.
    for (int i = 0; i < count; ++i) {
        // Mostly a bare comma, but before entries 7, 14, 21 and so on the comma has space and a
        // line break around it, so finding the next entry cannot rely on fixed spacing.
        if (i > 0)
            body += i % 7 ? "," : " ,\n ";
        // The file name holds escaped quotes, brackets and braces, and the tags hold a string that
        // is a lone closing bracket. A scanner that counted brackets inside strings would end the
        // entry too early.
        body += "{\"id\":" + QByteArray::number(i) + ",\"filename\":\"report [" +
                QByteArray::number(i) +
                "], \\\"final\\\" {draft}.pdf\",\"tags\":[[1,{\"a\":\"]\"}]]," + "\"pad\":\"" +
                QByteArray(200, 'p') + "\"}";
        // For 5000 entries the extra one follows entry 2500, so that sound entries stand on both
        // sides of it and the fault shows up only once reading is well under way. "total" does not
        // count it.
        if (broken && i == count / 2)
            body += ",{\"a\":1 \"b\":2}"; // whole to a scanner of brackets, not to a parser
    }
    return body + "]}";
}

} // namespace

// QTest runs the private slots as tests and pairs each slot with the slot of the same name ending
// in _data, whose rows it runs one by one. HubFixture supplies the hub and the client, m_hub and
// m_api. QObject has to stay the first base, as moc requires.
class ApiServiceTest : public QObject, private HubFixture {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init before each test function and again before each data row. When the check in
    // it fails, that function is not run, so tests can use the hub without checking it again.
    void init() { QVERIFY(startHub()); }

    // An empty "text" asks different things by kind: nothing for an "ok" row, and for a failure
    // only that there is some message. A text is written out where its exact words matter.
    void answersBecomeResultsOrFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");

        QTest::newRow("200 object") << 200 << QByteArray(R"({"a":1})") << "ok"
                                    << "";
        // The last status below 400. Together with the next row it fixes the border: 399 gives the
        // answer, 400 makes the same call fail.
        QTest::newRow("399 is still success") << 399 << QByteArray(R"({"a":1})") << "ok"
                                              << "";
        QTest::newRow("400 with error") << 400 << QByteArray(R"({"error":"Bad"})") << "api"
                                        << "Bad";
        QTest::newRow("404 invite")
            << 404 << QByteArray(R"({"error":"Invalid invite code"})") << "api"
            << "Invalid invite code";
        QTest::newRow("401 with error")
            << 401 << QByteArray(R"({"error":"Invalid password"})") << "api"
            << "Invalid password";
        // An object without "error" gives the call's general words, and the next row shows that a
        // null "error" counts as none.
        QTest::newRow("500 without error") << 500 << QByteArray("{}") << "api"
                                           << "Request failed";
        QTest::newRow("403 null error") << 403 << QByteArray(R"({"error":null})") << "api"
                                        << "Request failed";
        // The prefix "Exception: " is taken off what the hub sent, so "Exception: Locked" reaches
        // the screens as "Locked".
        QTest::newRow("error keeps Exception: out")
            << 409 << QByteArray(R"({"error":"Exception: Locked"})") << "api"
            << "Locked";
        QTest::newRow("500 html") << 500 << QByteArray("<html><body>Oops</body></html>") << "api"
                                  << "Request failed";
        // A success status is not enough: the body must be a JSON object, so even a 204, which has
        // no body by definition, is a format failure.
        QTest::newRow("204 empty") << 204 << QByteArray() << "format"
                                   << "";
        QTest::newRow("not utf-8") << 200 << QByteArray("{\"a\":\"\xff\xfe\"}") << "format"
                                   << "";
        // Each of the two values is fine by itself. The row makes sure that decoding goes on to
        // the end of the body and does not stop after the first complete value.
        QTest::newRow("two values") << 200 << QByteArray("{} {}") << "format"
                                    << "";
        // Valid JSON of the wrong shape is a "type" failure, unlike bytes that do not parse, which
        // are "format".
        QTest::newRow("list") << 200 << QByteArray("[1,2]") << "type"
                              << "";
        // The same wrong shape at an error status is not a type failure: the status takes
        // precedence and words the error.
        QTest::newRow("number") << 400 << QByteArray("42") << "api"
                                << "The hub answered 400 Bad Request";
        // Here the body is an object, so its "error" is read, and a number in that place is a type
        // failure although the status is 400.
        QTest::newRow("error not text") << 400 << QByteArray(R"({"error":5})") << "type"
                                        << "";
        // Large answers are decoded on a thread of their own, with the same outcomes.
        const QByteArray pad = ",\"pad\":\"" + QByteArray(2 << 20, 'x') + '"';
        // The padding is 2 << 20 = 2,097,152 letters, added as a second key, so the rows differ
        // from their small counterparts in size and not in meaning.
        QTest::newRow("large object") << 200 << QByteArray(R"({"a":1)" + pad + "}") << "ok"
                                      << "";
        QTest::newRow("large with error")
            << 400 << QByteArray(R"({"error":"Bad")" + pad + "}") << "api"
            << "Bad";
        QTest::newRow("large, two values")
            << 200 << QByteArray(R"({"a":1)" + pad + "} {}") << "format"
            << "";
        QTest::newRow("large, not utf-8")
            << 200 << QByteArray("{\"a\":\"\xff\"" + pad + "}") << "format"
            << "";
    }
    void answersBecomeResultsOrFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        // The body is sent as it stands, even where it is no JSON at all.
        m_hub->route("GET", QStringLiteral("/api/x"), FakeHub::Reply::json(status, body));

        const Outcome outcome = run(m_api.get(QStringLiteral("/api/x")));
        QCOMPARE(outcome.kind, kind);
        // The expected object comes from parsing the same bytes with Qt, so the rows need no
        // column for the answer.
        if (kind == QLatin1String("ok"))
            QCOMPARE(outcome.answer, QJsonDocument::fromJson(body).object());
        if (!text.isEmpty())
            QCOMPARE(outcome.text, text);
        else if (kind != QLatin1String("ok"))
            QVERIFY(!outcome.text.isEmpty()); // every failure has a text for the screens
    }

    // Whether an answer is still wanted is asked once it has come, not when the call starts; one
    // that is no longer wanted is never decoded, so that whatever it holds, the call gives
    // nothing and fails with nothing. One still wanted is the call's outcome, as for get.
    void overtakenAnswersAreDroppedUndecoded_data() {
        QTest::addColumn<bool>("wantedOnArrival");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        const QByteArray large = objectOfSize(2 << 20);
        QTest::newRow("wanted") << true << 200 << QByteArray(R"({"a":1})") << "ok";
        QTest::newRow("wanted, not JSON") << true << 200 << QByteArray("nope") << "format";
        QTest::newRow("wanted, an error")
            << true << 400 << QByteArray(R"({"error":"Bad"})") << "api";
        QTest::newRow("overtaken") << false << 200 << QByteArray(R"({"a":1})") << "dropped";
        QTest::newRow("overtaken, not JSON") << false << 200 << QByteArray("nope") << "dropped";
        QTest::newRow("overtaken, an error")
            << false << 400 << QByteArray(R"({"error":"Bad"})") << "dropped";
        // Without its last byte the object is not closed. If it were decoded after all, the row
        // would end as "format" and not as "dropped".
        QTest::newRow("overtaken, large and cut")
            << false << 200 << large.left(large.size() - 1) << "dropped";
    }
    void overtakenAnswersAreDroppedUndecoded() {
        QFETCH(bool, wantedOnArrival);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        m_hub->route("GET", QStringLiteral("/api/x"), FakeHub::Reply::json(status, body));
        // Set before the call starts, so that the answer cannot arrive until the test has changed
        // its mind about wanting it.
        m_hub->setHoldAll(true);
        // Starts as the opposite of what it will be on arrival. In the "overtaken" rows it is true
        // at first, so a client that asked when the call started would deliver the answer, and the
        // row would fail.
        const auto wanted = std::make_shared<bool>(!wantedOnArrival);
        const auto asked = std::make_shared<int>(0);
        const Settled outcome = std::make_shared<std::optional<Outcome>>();
        // The callback counts each question and then answers with the current value; the comma
        // operator returns its right side. Flag and counter are shared with the lambda, so they
        // stay alive as long as the client keeps it.
        auto call = settle(
            orDropped(m_api.getUnlessOvertaken(QStringLiteral("/api/x"), {},
                                               [wanted, asked] { return ++*asked, *wanted; })),
            outcome);
        QVERIFY(m_hub->waitForRequests(1));
        // The request has reached the hub but its answer is held: the question must not have been
        // asked yet.
        QCOMPARE(*asked, 0);
        *wanted = wantedOnArrival;
        // Holding is switched off first and then the waiting answer is let go, so the call can
        // finish while the loop below processes events.
        m_hub->setHoldAll(false);
        m_hub->release();
        QTRY_VERIFY(outcome->has_value());
        // Exactly once: asking again later could give a different reply for the same answer.
        QCOMPARE(*asked, 1);
        QCOMPARE((*outcome)->kind, kind);
        if (kind == QLatin1String("ok"))
            QCOMPARE((*outcome)->answer, QJsonDocument::fromJson(body).object());
    }

    // A listing read a slice at a time gives what get gives: the same failures, and the same
    // answer, with the list's entries handed to the reader in their order instead.
    void listingsAreReadInSlicesAsGetReadsThem_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sliced"); // read in more than one slice

        QTest::newRow("listing") << 200 << QByteArray(R"({"files":[{"id":1},{"id":2}],"n":2})")
                                 << "ok" << false;
        QTest::newRow("space everywhere")
            << 200 << QByteArray(" {\n \"files\" :\t[ 1 ,\r\n\"a\" , null ] , \"n\" : 3 }\n")
            << "ok" << false;
        // An empty list still counts as a list: the reader is told of its end although it got no
        // entry. For the missing, null and non-list rows below it must not be.
        QTest::newRow("empty list") << 200 << QByteArray(R"({"files":[]})") << "ok" << false;
        QTest::newRow("no list") << 200 << QByteArray(R"({"n":0})") << "ok" << false;
        QTest::newRow("null list") << 200 << QByteArray(R"({"files":null})") << "ok" << false;
        QTest::newRow("list not a list")
            << 200 << QByteArray(R"({"files":{"a":[1]}})") << "ok" << false;
        // Only the key of the outermost object names the list. The 9 under "meta" stays in the
        // answer, and the inner "files" is part of the second entry, so the reader gets two
        // entries: 1 and the nested array.
        QTest::newRow("key nested only")
            << 200 << QByteArray(R"({"meta":{"files":[9]},"files":[1,[2,{"files":[3]}]]})") << "ok"
            << false;
        // The reader must end up with the entries of the one list that get keeps for a repeated
        // key, not with both lists joined.
        QTest::newRow("key twice")
            << 200 << QByteArray(R"({"files":[1],"files":[2]})") << "ok" << false;
        QTest::newRow("key written with an escape")
            << 200 << QByteArray(R"({"\u0066iles":[1]})") << "ok" << false;
        // Among the entries is a string that is one escaped backslash, so the quote after it does
        // close the string. Treating that quote as escaped would run on into the following
        // entries.
        QTest::newRow("strings with brackets and quotes")
            << 200
            << QByteArray("{\"files\":[\"]\",\"[\\\"],{\",\"\\\\\",{\"a\":\"}\"}],\"b\":\"]\"}")
            << "ok" << false;
        QTest::newRow("large listing") << 200 << largeListing(5000) << "ok" << true;
        QTest::newRow("error status")
            << 400 << QByteArray(R"({"error":"Bad","files":[1]})") << "api" << false;
        QTest::newRow("large, error status") << 500 << largeListing(5000) << "api" << false;
        QTest::newRow("trailing comma")
            << 200 << QByteArray(R"({"files":[1,2,]})") << "format" << false;
        QTest::newRow("entries without comma")
            << 200 << QByteArray(R"({"files":[1 2]})") << "format" << false;
        QTest::newRow("unclosed list")
            << 200 << QByteArray(R"({"files":[1,{"a":[2]})") << "format" << false;
        // The brackets balance in number, two opened and two closed of each sort, but "[1}" closes
        // an array with a brace. Counting depth alone would accept it; the sorts have to match.
        QTest::newRow("brackets that do not match")
            << 200 << QByteArray(R"({"files":[{"a":[1}]]})") << "format" << false;
        QTest::newRow("a second value")
            << 200 << QByteArray(R"({"files":[1]} {})") << "format" << false;
        QTest::newRow("not utf-8")
            << 200 << QByteArray("{\"files\":[\"\xff\"]}") << "format" << false;
        // The fault sits after entry 2500, so the call has to fail even if earlier entries have
        // already been handed to the reader.
        QTest::newRow("large, a broken record")
            << 200 << largeListing(5000, true) << "format" << false;
    }
    void listingsAreReadInSlicesAsGetReadsThem() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(bool, sliced);
        m_hub->route("GET", QStringLiteral("/api/x"), FakeHub::Reply::json(status, body));

        // The plain get of the same route is the yardstick; the listing is compared with it and
        // not with expectations written by hand.
        const Outcome whole = run(m_api.get(QStringLiteral("/api/x")));
        const auto reader = std::make_shared<GatheringReader>();
        // The reader is shared: the call fills it while the test keeps its own pointer to look at
        // it afterwards.
        const Outcome inSlices =
            run(m_api.getList(QStringLiteral("/api/x"), QStringLiteral("files"), reader));
        QCOMPARE(whole.kind, kind);
        QCOMPARE(inSlices.kind, whole.kind);
        QCOMPARE(inSlices.text, whole.text);
        // A failed call has no answer to compare, and what its reader had received by then is left
        // open here.
        if (kind != QLatin1String("ok"))
            return;
        QJsonObject expected = whole.answer;
        const QJsonValue list = expected.value(QStringLiteral("files"));
        // getList leaves an empty array where the list stood, since its entries went to the
        // reader. A value under that key that is not an array stays in the answer as it was.
        if (list.isArray())
            expected.insert(QStringLiteral("files"), QJsonArray());
        QCOMPARE(inSlices.answer, expected);
        // toArray gives an empty array for anything that is not a list, so in those rows this
        // checks that the reader got no entries.
        QCOMPARE(reader->entries(), list.toArray());
        QCOMPARE(reader->ended(), list.isArray());
        QCOMPARE(reader->slices() > 1, sliced);
    }

    // A listing past a limit of the client fails as it arrives, a format error that says
    // which, and its reader never ends.
    void listingsPastALimitFail_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // 5000 entries pass the limit of 4096, while each entry, at roughly 290 bytes, stays below
        // the limit of 1000 bytes. Only the count can be what fails.
        QTest::newRow("too many entries")
            << largeListing(5000) << "The hub's answer is too large: its list passes 4096 entries.";
        // The opposite case: two entries are far from 4096, but the second is a string of 2000
        // letters.
        QTest::newRow("an entry too long")
            << QByteArray("{\"files\":[1,\"" + QByteArray(2000, 'a') + "\"]}")
            << "The hub's answer is too large: an entry of its list passes 1000 bytes.";
    }
    void listingsPastALimitFail() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        m_hub->route("GET", QStringLiteral("/api/x"), FakeHub::Reply::json(200, body));
        // Small limits keep the bodies small. They belong to the client and must be in place
        // before the listing is asked for.
        m_api.setListLimits({.entryBytes = 1000, .entries = 4096});
        const auto reader = std::make_shared<GatheringReader>();
        const Outcome outcome =
            run(m_api.getList(QStringLiteral("/api/x"), QStringLiteral("files"), reader));
        QCOMPARE(outcome.kind, QStringLiteral("format"));
        QCOMPARE(outcome.text, text);
        // A reader that was told of the end would take the part it has for the whole list.
        QVERIFY(!reader->ended());
    }

    // An error status is never lost, however the answer is framed: a body that is not a JSON
    // object (the page of a proxy in front of the hub, a plain server's text, none) is worded by
    // the status; a JSON object still speaks for itself.
    void errorStatusesAreNeverLost_data() {
        QTest::addColumn<FakeHub::Reply>("reply");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<QJsonObject>("answer"); // of an "ok"

        using HostileAnswers::Framing;
        const QString invalid = QStringLiteral("Invalid response from server");
        const QString fallback = QStringLiteral("Request failed");
        const QString tooLarge =
            QStringLiteral("The file is too large for the hub (or a server in front of it)");
        // The host name comes from the client's hub address, which is the local machine in this
        // test.
        const QString behind = QStringLiteral("The hub is not answering behind 127.0.0.1");
        const QByteArray nginxPage = "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n"
                                     "<body>\r\n<center><h1>502 Bad Gateway</h1></center>\r\n"
                                     "<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
        // A body, what it gives at a success status, and, when it is a JSON object, the text it
        // gives at an error status (else the status words it).
        struct Body {
            const char* name;
            QByteArray bytes;
            // "kind" and "text" hold what the body gives at a success status; at an error status
            // they are not looked at.
            QString kind;
            QString text;
            // Does two jobs: its words are expected at an error status, and being empty marks the
            // body as no JSON object. A new row with an object must therefore fill it, even if
            // only with the fallback.
            QString errorText;
        };
        // The invalid UTF-8 is the byte C3, which announces a two-byte character, followed by 28,
        // which cannot continue one. The array is valid JSON but no object, so at an error status
        // it is worded like the HTML page.
        const QList<Body> bodies = {
            {"HTML page", nginxPage, "format", invalid, {}},
            {"plain text", "404 Not Found\n", "format", invalid, {}},
            {"empty", "", "format", "The hub's answer is empty.", {}},
            {"invalid UTF-8", "caf\xC3\x28", "format", "The hub's answer is not valid UTF-8.", {}},
            {"JSON with error", R"({"error":"Locked out"})", "ok", {}, "Locked out"},
            {"JSON without error", R"({"a":1})", "ok", {}, fallback},
            {"JSON array", "[1,2]", "type", "The hub's answer is not a JSON object.", {}},
        };
        // The statuses, and what an error status gives with a body that is not a JSON object.
        const QList<std::tuple<int, QString, QString>> statuses = {
            {200, {}, {}},
            {400, "api", "The hub answered 400 Bad Request"},
            {401, "api", fallback},
            {403, "api", fallback},
            {404, "api", fallback},
            {405, "api", fallback},
            {413, "api", tooLarge},
            {429, "api", "The hub answered 429 Too Many Requests"},
            {500, "api", fallback},
            {501, "api", fallback},
            {502, "network", behind},
            {503, "network", behind},
            {504, "network", behind},
        };
        // The three ways in which HTTP/1.1 marks the end of a body. The expected outcome does not
        // depend on which is used.
        const QList<std::pair<const char*, Framing>> framings = {
            {"length", Framing::Length},
            {"chunked", Framing::Chunked},
            {"until close", Framing::UntilClose},
        };
        // Every status meets every body in every framing: 13 x 7 x 3 = 273 rows, each named after
        // its combination.
        for (const auto& [status, unwordedKind, unwordedText] : statuses) {
            for (const Body& body : bodies) {
                const bool object = !body.errorText.isEmpty();
                const bool error = status >= 400;
                // At 502 the HTML page gives "network" with the text about the hub behind its
                // host, while the object with "Locked out" gives "api" with that text. At 200 the
                // array gives "type" whatever the status columns say.
                const QString kind = !error ? body.kind : object ? "api" : unwordedKind;
                const QString text = !error ? body.text : object ? body.errorText : unwordedText;
                for (const auto& [framing, how] : framings)
                    QTest::addRow("%d, %s, %s", status, body.name, framing)
                        << HostileAnswers::framed({.status = status, .body = body.bytes}, how)
                        << kind << text << (kind == QLatin1String("network"))
                        << (kind == QLatin1String("ok")
                                ? QJsonDocument::fromJson(body.bytes).object()
                                : QJsonObject());
            }
        }
        // The reason phrase that the server sent words a status that the hub did not.
        QTest::newRow("429, page, its own reason")
            << FakeHub::Reply{.status = 429,
                              .body = "<html>slow down</html>",
                              .reason = "Slow Down"}
            << "api"
            << "The hub answered 429 Slow Down" << false << QJsonObject();
        // Decoded on a thread of its own, the same.
        QTest::newRow("502, 2 MiB page")
            << FakeHub::Reply{.status = 502, .body = QByteArray(2 << 20, 'x')} << "network"
            << behind << true << QJsonObject();
    }
    void errorStatusesAreNeverLost() {
        QFETCH(FakeHub::Reply, reply);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, unreachable);
        QFETCH(QJsonObject, answer);
        m_hub->route("GET", QStringLiteral("/api/x"), reply);

        const Outcome outcome = run(m_api.get(QStringLiteral("/api/x")));
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.text, text);
        // A network failure in this table always comes from 502, 503 or 504 and must be marked
        // unreachable: something answered, but not the hub.
        QCOMPARE(outcome.unreachable, unreachable);
        QCOMPARE(outcome.answer, answer);
    }

    // The words of an error status that the hub did not word: the reason phrase as the server
    // sent it, unless it is no short line of text, then the status's standard one.
    void unwordedStatusTakesTheSentReason_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("sent") << 429 << QByteArray("Slow Down") << "The hub answered 429 Slow Down";
        QTest::newRow("none sent")
            << 429 << QByteArray() << "The hub answered 429 Too Many Requests";
        // Spaces alone count as no reason, so the standard phrase for 410 is used.
        QTest::newRow("blank") << 410 << QByteArray("  ") << "The hub answered 410 Gone";
        // 499 has no standard phrase. With none sent either, the text ends after the number,
        // without a trailing space.
        QTest::newRow("no standard one") << 499 << QByteArray() << "The hub answered 499";
        QTest::newRow("not standard") << 499 << QByteArray("Client Closed Request")
                                      << "The hub answered 499 Client Closed Request";
        // The escape character rules out the whole phrase; the readable "Bad" in front of it is
        // not kept.
        QTest::newRow("control characters")
            << 400 << QByteArray("Bad\x1b[2J") << "The hub answered 400 Bad Request";
        // 65 characters are already more than a short line, so the phrase is replaced and not cut.
        QTest::newRow("too long") << 400 << QByteArray(65, 'x')
                                  << "The hub answered 400 Bad Request";
        // The byte EA is an accented letter in Latin-1. Outside ASCII the encoding of a reason
        // phrase is not certain, so the standard phrase takes its place.
        QTest::newRow("not ASCII")
            << 400 << QByteArray("Mauvaise requ\xeate") << "The hub answered 400 Bad Request";
    }
    void unwordedStatusTakesTheSentReason() {
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QString, text);
        // Calls the decoder directly, without a hub. The page is no JSON, so the status has to
        // word the error, and none of the statuses used here turns to the fallback text or to the
        // host name.
        const Outcome outcome = classify([&] {
            return decodeAnswer(status, "<html></html>", QStringLiteral("Request failed"),
                                {.host = QStringLiteral("hub.local"), .reason = reason});
        });
        QCOMPARE(outcome.kind, QStringLiteral("api"));
        QCOMPARE(outcome.text, text);
    }

    void authorizationOnlyOnceSignedIn_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("get") << QByteArray("GET");
        QTest::newRow("post") << QByteArray("POST");
        QTest::newRow("delete") << QByteArray("DELETE");
    }
    void authorizationOnlyOnceSignedIn() {
        QFETCH(QByteArray, method);
        m_hub->route(method, QStringLiteral("/api/files/7"), FakeHub::Reply{});
        // Makes a new call each time it is invoked, because run uses up the task it is given.
        const auto call = [&] {
            if (method == "GET")
                return m_api.get(QStringLiteral("/api/files/7"));
            if (method == "POST")
                return m_api.post(QStringLiteral("/api/files/7"));
            return m_api.deleteRequest(QStringLiteral("/api/files/7"));
        };
        QCOMPARE(run(call()).kind, QStringLiteral("ok"));
        // The token is set between two otherwise equal calls, so a difference in the header can
        // come from nothing else.
        m_api.setToken(QStringLiteral("tok-123"));
        QCOMPARE(run(call()).kind, QStringLiteral("ok"));

        const auto& requests = m_hub->requests();
        QCOMPARE(requests.size(), 2);
        for (const auto& request : requests) {
            QCOMPARE(request.method, method);
            // Expected of all three methods, although these requests carry no body.
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        }
        // Before the token is set the header must be missing altogether, not present with an empty
        // value.
        QVERIFY(!requests[0].hasHeader("Authorization"));
        QCOMPARE(requests[1].header("Authorization"), QByteArray("Bearer tok-123"));
    }

    // Every kind of request names the client and, when it reads the answer as JSON, says so; none
    // asks the hub to wait before the body or to compress its answer.
    void everyRequestSaysWhatItIs_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("accept"); // empty: none
        const QByteArray json = "application/json";
        for (const char* kind : {"get", "post", "delete", "upload", "probe"})
            QTest::newRow(kind) << QString::fromLatin1(kind) << json;
        QTest::newRow("download") << QStringLiteral("download") << QByteArray();
    }
    void everyRequestSaysWhatItIs() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, accept);
        QTemporaryDir dir;
        const QString file = oneByteFile(dir);
        QVERIFY(!file.isEmpty());
        m_api.setToken(QStringLiteral("tok"));
        // Routes for all kinds are set up front; each row uses the one it needs, and the count of
        // requests further down shows that no other was touched.
        for (const QByteArray& method :
             {QByteArray("GET"), QByteArray("POST"), QByteArray("DELETE")})
            m_hub->route(method, QStringLiteral("/api/x"), FakeHub::Reply{});
        m_hub->route("GET", QStringLiteral("/api/health"), FakeHub::Reply{});
        m_hub->route("GET", QStringLiteral("/api/pdf/download/t"), FakeHub::Reply{.body = "%PDF"});
        // The probe takes an address and not the client, so it shows that the common headers do
        // not depend on ApiService.
        if (kind == QLatin1String("probe")) {
            QCOMPARE(waitForTask(probeHealth(m_hub->baseUrl(), std::chrono::seconds(20))).status,
                     200);
        } else if (kind == QLatin1String("download")) {
            waitForTask(ResultDownload::toFolder(m_api, QStringLiteral("t"),
                                                 QStringLiteral("r.pdf"), dir.path()));
        } else {
            const QString path = QStringLiteral("/api/x");
            // Upload is what remains after the three comparisons: a new kind in the table without
            // a branch here would silently be tested as an upload.
            QCoro::Task<QJsonObject> call = kind == QLatin1String("get")    ? m_api.get(path)
                                            : kind == QLatin1String("post") ? m_api.post(path)
                                            : kind == QLatin1String("delete")
                                                ? m_api.deleteRequest(path)
                                                : m_api.uploadFiles(path, {file});
            QCOMPARE(run(std::move(call)).kind, QStringLiteral("ok"));
        }
        QCOMPARE(m_hub->requests().size(), 1);
        const FakeHub::Request& request = m_hub->requests().first();
        QCOMPARE(request.header("User-Agent"), QByteArray("Tarnel/" TARNEL_VERSION " (Linux)"));
        // Checked apart from the value, because an expected empty value alone could not tell a
        // missing header from an empty one.
        QCOMPARE(request.hasHeader("Accept"), !accept.isEmpty());
        QCOMPARE(request.header("Accept"), accept);
        QVERIFY(!request.hasHeader("Expect"));
        QVERIFY(!request.hasHeader("Accept-Encoding"));
    }

    // A client with no hub yet sends nothing, wherever it would: every call fails as it is made,
    // as an unreachable hub, and writes no console line.
    void callsBeforeAHubFailAtOnceAndSendNothing() {
        QTemporaryDir dir;
        const QString file = oneByteFile(dir);
        QVERIFY(!file.isEmpty());
        // A client of the test's own, since the point is that setHub has not been called on it. It
        // has a token, so a missing sign-in cannot be what stops the calls.
        ApiService api;
        api.setToken(QStringLiteral("tok"));
        QVERIFY(api.hub().isEmpty());
        ConsoleCapture console;
        // Kept as functions and not as tasks, so that each call is made inside the loop and can be
        // examined before anything else runs.
        const QList<std::function<QCoro::Task<QJsonObject>()>> calls = {
            [&] { return api.get(QStringLiteral("/api/files/my")); },
            [&] { return api.post(QStringLiteral("/api/auth/login")); },
            [&] { return api.deleteRequest(QStringLiteral("/api/files/3")); },
            [&] { return api.uploadFiles(QStringLiteral("/api/files/upload"), {file}); },
        };
        for (const auto& call : calls) {
            QCoro::Task<QJsonObject> task = call();
            // Ready straight after the call and before the event loop has run, which rules out a
            // failure that comes from an attempt to connect.
            QVERIFY(task.isReady());
            const Outcome outcome = run(std::move(task));
            QCOMPARE(outcome.kind, QStringLiteral("network"));
            QVERIFY(outcome.unreachable);
            QCOMPARE(outcome.text, QStringLiteral("No hub has been chosen, so nothing was sent."));
        }
        // urlFor is no coroutine and throws directly. The empty object is returned only because
        // classify expects a callable that gives one.
        QCOMPARE(classify([&] {
                     (void)api.urlFor(QStringLiteral("/api/pdf/download/t"));
                     return QJsonObject();
                 }).kind,
                 QStringLiteral("network"));
        // Read before the next call, because a get that has a hub does write a line.
        QCOMPARE(console.text(), QByteArray());

        // Shows that the same client works once it has a hub. That its request is the only one
        // recorded also means that none of the earlier calls was kept back and sent later.
        m_hub->route("GET", QStringLiteral("/sentinel"), FakeHub::Reply{});
        api.setHub(QUrl(m_hub->baseUrl()));
        QCOMPARE(run(api.get(QStringLiteral("/sentinel"))).kind, QStringLiteral("ok"));
        QCOMPARE(m_hub->requests().size(), 1);
        QCOMPARE(m_hub->requests().first().path, QStringLiteral("/sentinel"));
    }

    void hubAddressIsCheckedOnce_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("kept"); // empty: refused
        QTest::newRow("address and port") << "http://127.0.0.1:8080"
                                          << "http://127.0.0.1:8080";
        // The slash is dropped because paths are appended with a slash of their own; keeping it
        // would double it in urlFor.
        QTest::newRow("trailing slash") << "https://hub.example:8443/"
                                        << "https://hub.example:8443";
        QTest::newRow("no port") << "http://hub.local"
                                 << "http://hub.local";
        // Scheme and host do not depend on case and are kept in small letters, so two spellings of
        // one hub compare equal.
        QTest::newRow("capitals") << "HTTP://Hub.Local:8080"
                                  << "http://hub.local:8080";
        QTest::newRow("IPv6") << "http://[::1]:8080"
                              << "http://[::1]:8080";
        QTest::newRow("other scheme") << "ftp://127.0.0.1:21" << QString();
        QTest::newRow("no scheme") << "127.0.0.1:8080" << QString();
        QTest::newRow("no host") << "http://:8080" << QString();
        QTest::newRow("path") << "http://127.0.0.1:8080/hub" << QString();
        QTest::newRow("query") << "http://127.0.0.1:8080/?a=1" << QString();
        QTest::newRow("fragment") << "http://127.0.0.1:8080#top" << QString();
        QTest::newRow("user") << "http://ana:pw@127.0.0.1:8080" << QString();
        QTest::newRow("not a port") << "http://127.0.0.1:80a" << QString();
        QTest::newRow("empty") << "" << QString();
    }
    void hubAddressIsCheckedOnce() {
        QFETCH(QString, address);
        QFETCH(QString, kept);
        // Remembered to show that a refused address leaves the client aimed at the hub it had.
        const QUrl before = m_api.hub();
        try {
            // Strict parsing makes a malformed address invalid where the tolerant mode would try
            // to mend it. The refusal itself is a FormatError thrown by setHub.
            m_api.setHub(QUrl(address, QUrl::StrictMode));
            // Reached only when the address was accepted, which is wrong for a row whose "kept" is
            // empty. The catch branch makes the opposite check.
            QVERIFY2(!kept.isEmpty(), "accepted");
        } catch (const FormatError& e) {
            QVERIFY2(kept.isEmpty(), e.what());
            QVERIFY(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Invalid hub address")));
            QCOMPARE(m_api.hub(), before);
            // The checks after the try concern accepted addresses only.
            return;
        }
        QCOMPARE(m_api.hub().toString(), kept);
        QCOMPARE(m_api.urlFor(QStringLiteral("/api/files/my")).toString(),
                 kept + QStringLiteral("/api/files/my"));
    }

    // Kept connections serve their own hub only: a client aimed elsewhere starts anew, and a copy
    // that stays with the old hub keeps them.
    void keptConnectionsStayWithTheirHub() {
        KeepAliveHub first, second;
        QVERIFY(first.listen());
        QVERIFY(second.listen());
        m_api.setHub(QUrl(first.baseUrl()));
        QCOMPARE(run(m_api.get(QStringLiteral("/a"))).kind, QStringLiteral("ok"));
        // Differs from the current address by the final slash alone. It counts as the same hub, so
        // /b must still use the first connection.
        m_api.setHub(QUrl(first.baseUrl() + QLatin1Char('/'))); // the same hub
        QCOMPARE(run(m_api.get(QStringLiteral("/b"))).kind, QStringLiteral("ok"));
        // The copy is made while the client has an open connection to the first hub, and it goes
        // on using that connection after the original has moved away.
        ApiService stays = m_api;

        m_api.setHub(QUrl(second.baseUrl()));
        QCOMPARE(run(m_api.get(QStringLiteral("/c"))).kind, QStringLiteral("ok"));
        QCOMPARE(run(stays.get(QStringLiteral("/d"))).kind, QStringLiteral("ok"));
        // Coming back does not bring the old connections back: the client gave them up when it
        // changed hubs, so /e needs a new one.
        m_api.setHub(QUrl(first.baseUrl()));
        QCOMPARE(run(m_api.get(QStringLiteral("/e"))).kind, QStringLiteral("ok"));

        QCOMPARE(second.requests().size(), 1);
        const QList<KeepAliveHub::Request>& requests = first.requests();
        QCOMPARE(requests.size(), 4);
        const QList<int> connections = {requests[0].connection, requests[1].connection,
                                        requests[2].connection, requests[3].connection};
        // The first hub saw /a, /b, /d and /e in that order. The first three share connection 1,
        // the third through the copy, and /e came over connection 2; /c went to the second hub.
        QCOMPARE(connections, QList<int>({1, 1, 1, 2}));
    }

    void queryIsFormEncoded_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        // In form encoding a space becomes a plus sign, and an ampersand has to be escaped or it
        // would start another parameter.
        QTest::newRow("space and ampersand") << "a b&c" << QByteArray("a+b%26c");
        QTest::newRow("unreserved kept") << "Az09-._~" << QByteArray("Az09-._~");
        // A real plus sign becomes %2B, since a bare one would be read back as a space, and the
        // percent sign becomes %25, so that it does not look like the start of an escape.
        QTest::newRow("delimiters") << "+/=?#%" << QByteArray("%2B%2F%3D%3F%23%25");
        // Characters outside ASCII are escaped byte by byte from their UTF-8 form: é is C3 A9 and
        // the check mark is E2 9C 93.
        QTest::newRow("utf-8") << "Résumé ✓" << QByteArray("R%C3%A9sum%C3%A9+%E2%9C%93");
    }
    void queryIsFormEncoded() {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        m_hub->route("GET", QStringLiteral("/api/files/search"), FakeHub::Reply{});

        ConsoleCapture console;
        QCOMPARE(run(m_api.get(QStringLiteral("/api/files/search"),
                               ApiService::Query{{QStringLiteral("q"), value}}))
                     .kind,
                 QStringLiteral("ok"));
        QCOMPARE(m_hub->requests().size(), 1);
        QCOMPARE(m_hub->requests()[0].query, "q=" + encoded);
        // The console shows the address in the encoded form that was sent, not the text the user
        // typed.
        QCOMPARE(console.text(), "[API] GET " + m_hub->baseUrl().toUtf8() +
                                     "/api/files/search?q=" + encoded + '\n');
    }

    void consoleLinesForGetAndPostOnly() {
        QTemporaryDir dir;
        const QString file = oneByteFile(dir);
        QVERIFY(!file.isEmpty());
        m_hub->route("POST", QStringLiteral("/api/auth/login"), FakeHub::Reply{});
        m_hub->route("DELETE", QStringLiteral("/api/files/3"), FakeHub::Reply{});
        m_hub->route("POST", QStringLiteral("/api/files/upload"), FakeHub::Reply{});
        ConsoleCapture console;
        // Deleting and uploading come first, so that the console can be checked for silence before
        // the calls that do write to it.
        QCOMPARE(run(m_api.deleteRequest(QStringLiteral("/api/files/3"))).kind,
                 QStringLiteral("ok"));
        QCOMPARE(run(m_api.uploadFiles(QStringLiteral("/api/files/upload"), {file})).kind,
                 QStringLiteral("ok"));
        QCOMPARE(console.text(), QByteArray());
        // A failing call still writes its line: it is written before the request is sent.
        QCOMPARE(run(m_api.post(QStringLiteral("/api/auth/login"))).kind, QStringLiteral("ok"));
        // No route is set for this path, so the hub answers with an error. The line is expected
        // all the same, after the one for the POST.
        QCOMPARE(run(m_api.get(QStringLiteral("/api/missing"))).kind, QStringLiteral("api"));
        QCOMPARE(console.text(), "[API] POST " + m_hub->baseUrl().toUtf8() + "/api/auth/login\n" +
                                     "[API] GET " + m_hub->baseUrl().toUtf8() + "/api/missing\n");
    }

    void postBody() {
        m_hub->route("POST", QStringLiteral("/api/auth/login"), FakeHub::Reply{});
        QCOMPARE(run(m_api.post(QStringLiteral("/api/auth/login"))).kind, QStringLiteral("ok"));
        const QJsonObject body{{QStringLiteral("inviteCode"), QStringLiteral("VELTO-ÄB12")},
                               {QStringLiteral("n"), 3}};
        QCOMPARE(run(m_api.post(QStringLiteral("/api/auth/login"), body)).kind,
                 QStringLiteral("ok"));

        const auto& requests = m_hub->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/json"));
        // A POST without a body sends nothing at all, not an empty object, yet still states its
        // content type.
        QCOMPARE(requests[0].bodySize, 0);
        QCOMPARE(requests[1].header("Content-Type"), QByteArray("application/json"));
        QVERIFY(requests[1].body.contains("VELTO-\xc3\x84"
                                          "B12"));
        // Compared as parsed objects, so the order of keys and the spacing do not matter.
        QCOMPARE(QJsonDocument::fromJson(requests[1].body).object(), body);
    }

    void refusedConnectionIsUnreachable() {
        QTcpServer closed;
        // Port 0 lets the system pick a free port. Listening for a moment is how the test learns
        // of a port on which nobody will answer.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        // The port has to be read before close(), after which the server no longer reports one.
        m_api.setHub(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort())));
        closed.close();

        const Outcome outcome = run(m_api.get(QStringLiteral("/api/health")));
        QCOMPARE(outcome.kind, QStringLiteral("network"));
        QVERIFY(outcome.unreachable);
        QVERIFY(!outcome.text.isEmpty());
    }

    void brokenAnswerIsANetworkError() {
        FakeHub::Reply cut = FakeHub::Reply::json(200, QByteArray(R"({"files":[1,2,3]})"));
        cut.mode = FakeHub::Reply::Mode::CutOff;
        // The body has 17 bytes, so a cut after 5 leaves an answer that had begun but cannot be
        // completed.
        cut.cutOffAfter = 5;
        m_hub->route("GET", QStringLiteral("/api/files/my"), cut);

        const Outcome outcome = run(m_api.get(QStringLiteral("/api/files/my")));
        QCOMPARE(outcome.kind, QStringLiteral("network"));
        // The hub did answer, if only in part, so this failure must not be shown as a hub that
        // cannot be reached.
        QVERIFY(!outcome.unreachable);
    }

    // An answer too large to read is refused while it arrives, whatever its Content-Length says.
    void largeAnswersAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("contentLength"); // -1: none, the connection's end ends the body
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        // Read from the transport, so the rows stay on either side of the limit if its value
        // changes.
        constexpr qint64 limit = HubTransport::kMaxAnswerBytes;
        QTest::newRow("at the limit") << objectOfSize(limit) << limit << "ok" << 200;
        QTest::newRow("one byte over") << objectOfSize(limit + 1) << limit + 1 << "format" << 200;
        // Without a length nothing is announced, so the client has to count the bytes as they
        // come. The extra 1 << 20 bytes put the body a full mebibyte over.
        QTest::newRow("over, no length")
            << objectOfSize(limit + (1 << 20)) << qint64(-1) << "format" << 200;
        // The body has two bytes, but twice the limit is announced: the declared length alone is
        // enough to refuse.
        QTest::newRow("declared over, small body")
            << QByteArray("{}") << limit * 2 << "format" << 200;
        // Size goes before status: an answer over the limit is a format failure even at 500, where
        // a shorter body would give an "api" failure.
        QTest::newRow("error status, over")
            << objectOfSize(limit + 1) << qint64(-1) << "format" << 500;
    }
    void largeAnswersAreRefused() {
        QFETCH(QByteArray, body);
        QFETCH(qint64, contentLength);
        QFETCH(QString, kind);
        QFETCH(int, status);
        m_hub->route("GET", QStringLiteral("/api/files/my"),
                     {.status = status, .body = body, .contentLength = contentLength});
        const Outcome outcome = run(m_api.get(QStringLiteral("/api/files/my")));
        QCOMPARE(outcome.kind, kind);
        if (kind == QLatin1String("format"))
            QCOMPARE(outcome.text, QStringLiteral("Invalid response from server"));
        else
            QCOMPARE(outcome.answer.value(QStringLiteral("pad")).toString().size(),
                     body.size() - 10);
    }

    // A hub that sends nothing for the idle limit ends the call; one that keeps sending does not.
    void silenceEndsTheCall_data() {
        QTest::addColumn<FakeHub::Reply>("reply");
        QTest::addColumn<QString>("kind");
        QTest::newRow("no answer")
            << FakeHub::Reply{.mode = FakeHub::Reply::Mode::NoAnswer} << "network";
        // The silence may also begin in the middle of a body: what has already arrived does not
        // excuse it.
        QTest::newRow("body stalls") << FakeHub::Reply{.body = R"({"files":[]})",
                                                       .mode = FakeHub::Reply::Mode::Stall,
                                                       .cutOffAfter = 4}
                                     << "network";
        // Slower in all than the limit, but never silent for as long.
        QTest::newRow("trickled") << FakeHub::Reply{.body = R"({"a": 1})",
                                                    .mode = FakeHub::Reply::Mode::Trickle,
                                                    .trickleMs = 250}
                                  << "ok";
    }
    void silenceEndsTheCall() {
        QFETCH(FakeHub::Reply, reply);
        QFETCH(QString, kind);
        m_hub->route("GET", QStringLiteral("/api/files/my"), reply);
        // Long enough that the pauses of 250 ms in the trickled row stay well below it, and short
        // enough for a test to wait through.
        m_api.setIdleLimit(std::chrono::milliseconds(1500));
        const Outcome outcome = run(m_api.get(QStringLiteral("/api/files/my")));
        QCOMPARE(outcome.kind, kind);
        if (kind == QLatin1String("network")) {
            QVERIFY(outcome.unreachable); // the connect screen's "Cannot reach the office hub"
            // The limit of 1500 ms is worded in whole seconds, as 2 s.
            QCOMPARE(outcome.text,
                     QStringLiteral("The hub stopped answering: nothing arrived for 2 s."));
        }
    }

    // An upload has no idle limit, but a broken connection ends it.
    void uploadWaitsUntilTheConnectionBreaks() {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("big.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8 << 20 bytes are 8 MiB, large enough for the second half of the test to break the
        // connection while the body is still being sent.
        QVERIFY(file.write(QByteArray(8 << 20, 'b')) == 8 << 20);
        // Flushes the content to disk before the client opens the file by its name.
        file.close();
        m_api.setToken(QStringLiteral("tok"));
        // Very short, so that a limit wrongly applied to the upload would end it during the wait
        // below.
        m_api.setIdleLimit(std::chrono::milliseconds(200));
        m_hub->route("POST", QStringLiteral("/api/files/upload"),
                     FakeHub::Reply{.mode = FakeHub::Reply::Mode::NoAnswer});
        m_hub->route("GET", QStringLiteral("/api/files/my"),
                     FakeHub::Reply{.mode = FakeHub::Reply::Mode::NoAnswer});

        const auto upload = std::make_shared<std::optional<Outcome>>();
        auto uploading = settle(
            m_api.uploadFiles(QStringLiteral("/api/files/upload"), {file.fileName()}), upload);
        // The upload must have reached the hub before the second call starts, or the order that
        // the next check builds on would not hold.
        QVERIFY(m_hub->waitForRequests(1));
        // A call started later has timed out by now; the upload still waits.
        QCOMPARE(run(m_api.get(QStringLiteral("/api/files/my"))).kind, QStringLiteral("network"));
        QVERIFY(!upload->has_value());
        // Destroying the hub breaks the connection, which is the only thing that may end the
        // waiting upload.
        m_hub.reset(); // the hub goes away
        QTRY_VERIFY(upload->has_value());
        QCOMPARE((*upload)->kind, QStringLiteral("network"));

        // Cut off while the body is still on its way.
        QVERIFY(replaceHub());
        // The hub hangs up after 1 MiB of the 8 MiB, so the failure comes while sending and not
        // while waiting for an answer.
        m_hub->setDropAfterBodyBytes(1 << 20);
        // Created before the upload starts, because a spy records only the signals sent after its
        // creation.
        QSignalSpy drops(m_hub.get(), &FakeHub::connectionDropped);
        const Outcome cut =
            run(m_api.uploadFiles(QStringLiteral("/api/files/upload"), {file.fileName()}));
        QCOMPARE(cut.kind, QStringLiteral("network"));
        QVERIFY(!drops.isEmpty()); // the network layer may try once more before it gives up
    }

    void redirectsStayOnTheHub() {
        FakeHub elsewhere;
        QVERIFY(elsewhere.listen());
        // The other server would answer this path properly. Had the client followed the redirect,
        // the call would end well, so its failure shows that it did not.
        elsewhere.route("GET", QStringLiteral("/api/files/my"), FakeHub::Reply{});
        m_hub->route("GET", QStringLiteral("/old"),
                     {.status = 302, .headers = {{"Location", "/api/files/my"}}});
        m_hub->route("GET", QStringLiteral("/api/files/my"),
                     FakeHub::Reply::json(200, R"({"files":[]})"));
        m_hub->route("GET", QStringLiteral("/away"),
                     {.status = 302,
                      .headers = {{"Location", elsewhere.baseUrl().toUtf8() + "/api/files/my"}}});
        m_api.setToken(QStringLiteral("secret"));

        // A redirect to a path on the same hub is followed without the caller noticing: the answer
        // is that of the new path.
        const Outcome same = run(m_api.get(QStringLiteral("/old")));
        QCOMPARE(same.kind, QStringLiteral("ok"));
        QVERIFY(same.answer.contains(QStringLiteral("files")));

        const Outcome away = run(m_api.get(QStringLiteral("/away")));
        QCOMPARE(away.kind, QStringLiteral("network"));
        // Nothing arrived there at all, so neither the request nor the token it carries left the
        // hub.
        QVERIFY(elsewhere.requests().isEmpty());
    }

    // The readers that screens use on hub records: the wrong type reads as absent.
    void recordReadersAreLenient_data() {
        QTest::addColumn<QByteArray>("value"); // JSON text; empty for an absent key
        QTest::addColumn<std::optional<qint64>>("integer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isText");
        QTest::addColumn<bool>("isTrue");
        QTest::addColumn<int>("listSize"); // -1: not a list
        QTest::addColumn<bool>("isObject");
        const std::optional<qint64> none;
        // An absent key and a null read alike, and for a list both give an empty one, hence size
        // 0. A value of another type gives no list, shown as -1.
        QTest::newRow("absent") << QByteArray() << none << "" << false << false << 0 << false;
        QTest::newRow("null") << QByteArray("null") << none << "" << false << false << 0 << false;
        QTest::newRow("whole") << QByteArray("42") << std::optional<qint64>(42) << "" << false
                               << false << -1 << false;
        QTest::newRow("negative") << QByteArray("-7") << std::optional<qint64>(-7) << "" << false
                                  << false << -1 << false;
        // The number is 2^53 + 1, which a double cannot hold: read through one it would come back
        // as 9007199254740992.
        QTest::newRow("beyond 2^53")
            << QByteArray("9007199254740993") << std::optional<qint64>(9007199254740993) << ""
            << false << false << -1 << false;
        QTest::newRow("fraction") << QByteArray("1.5") << none << "" << false << false << -1
                                  << false;
        // 1e19 is whole but above 9223372036854775807, the largest qint64, so it reads as absent
        // and is not wrapped or capped.
        QTest::newRow("beyond qint64")
            << QByteArray("1e19") << none << "" << false << false << -1 << false;
        // Digits in quotes stay text; no reader converts between the two.
        QTest::newRow("digits as text")
            << QByteArray(R"("12")") << none << "12" << true << false << -1 << false;
        // text() gives the same empty string for this as for an absent value. Only optionalText
        // tells the two apart.
        QTest::newRow("empty text")
            << QByteArray(R"("")") << none << "" << true << false << -1 << false;
        QTest::newRow("true") << QByteArray("true") << none << "" << false << true << -1 << false;
        QTest::newRow("true as text")
            << QByteArray(R"("true")") << none << "true" << true << false << -1 << false;
        QTest::newRow("list") << QByteArray("[1,2]") << none << "" << false << false << 2 << false;
        QTest::newRow("object") << QByteArray(R"({"a":1})") << none << "" << false << false << -1
                                << true;
    }
    void recordReadersAreLenient() {
        QFETCH(QByteArray, value);
        QFETCH(std::optional<qint64>, integer);
        QFETCH(QString, text);
        QFETCH(bool, isText);
        QFETCH(bool, isTrue);
        QFETCH(int, listSize);
        QFETCH(bool, isObject);
        // Puts the value under "key" of a small object, as in a hub record. For an empty value the
        // object has no such key, and looking it up gives an undefined value.
        const QJsonObject record =
            QJsonDocument::fromJson(value.isEmpty() ? "{}" : R"({"key":)" + value + '}').object();
        const QJsonValue field = record.value(QStringLiteral("key"));
        QCOMPARE(HubJson::integer(field), integer);
        QCOMPARE(HubJson::text(field), text);
        QCOMPARE(HubJson::optionalText(field).has_value(), isText);
        QCOMPARE(HubJson::isTrue(field), isTrue);
        const std::optional<QJsonArray> list = HubJson::list(field);
        QCOMPARE(list ? int(list->size()) : -1, listSize);
        QCOMPARE(HubJson::object(field).has_value(), isObject);
    }

    void concurrentCallsCompleteIndependently() {
        FakeHub::Reply slow = FakeHub::Reply::json(200, R"({"which":"slow"})");
        // The answer is held until release() is called, so the test and not the timing decides
        // that this call ends last.
        slow.mode = FakeHub::Reply::Mode::Held;
        m_hub->route("GET", QStringLiteral("/slow"), slow);
        m_hub->route("GET", QStringLiteral("/fast"),
                     FakeHub::Reply::json(200, R"({"which":"fast"})"));
        FakeHub::Reply broken = FakeHub::Reply::json(200, R"({"which":"broken"})");
        broken.mode = FakeHub::Reply::Mode::CutOff;
        broken.cutOffAfter = 4;
        m_hub->route("GET", QStringLiteral("/broken"), broken);

        // The three tasks append to this list by reference. It is declared before them, and so
        // destroyed after them.
        QStringList order;
        auto first = appendWhich(m_api.get(QStringLiteral("/slow")), order);
        auto second = appendWhich(m_api.get(QStringLiteral("/fast")), order);
        auto third = appendWhich(m_api.get(QStringLiteral("/broken")), order);
        // All three requests must be at the hub before the order of completion says anything: a
        // client that sent them one after another would stop here behind the held one.
        QVERIFY(m_hub->waitForRequests(3));
        // The first call is still waiting for its answer when the others complete, and the one
        // that fails takes no other with it.
        QTRY_COMPARE(order.size(), 2);
        QVERIFY(order.contains(QStringLiteral("fast")));
        QVERIFY(order.contains(QStringLiteral("failed")));
        m_hub->release();
        QTRY_COMPARE(order.size(), 3);
        QCOMPARE(order.last(), QStringLiteral("slow"));
        // The waiting call keeps its connection to itself, so the next one had to open another.
        QVERIFY(m_hub->requests()[0].connection != m_hub->requests()[1].connection);
    }

    // Calls go over the connection that the hub keeps open, and a hub that closes it in the
    // meantime (its keep-alive time ran out) costs a call nothing: a POST is sent once, whole,
    // on a new connection.
    void callsOutliveTheHubClosingKeptConnections_data() {
        QTest::addColumn<QString>("close");
        QTest::addColumn<int>("connection"); // that carries the second call
        QTest::newRow("kept open") << QString() << 1;
        // The hub closes the connection while no call is using it, so the second call has to go
        // out on connection 2.
        QTest::newRow("closed while idle") << QStringLiteral("now") << 2;
        // The client cannot know beforehand: it sends on the kept connection and finds it closed.
        // The call must still succeed on a second one.
        QTest::newRow("closed as the call arrives") << QStringLiteral("on next request") << 2;
    }
    void callsOutliveTheHubClosingKeptConnections() {
        QFETCH(QString, close);
        QFETCH(int, connection);
        KeepAliveHub hub;
        QVERIFY(hub.listen());
        m_api.setHub(QUrl(hub.baseUrl()));
        QCOMPARE(run(m_api.get(QStringLiteral("/first"))).kind, QStringLiteral("ok"));
        if (close == QLatin1String("now"))
            hub.closeOpenConnections();
        else if (!close.isEmpty())
            hub.closeOpenConnectionsOnTheirNextRequest();

        const Outcome second =
            run(m_api.post(QStringLiteral("/second"), QJsonObject{{QStringLiteral("n"), 2}}));
        QCOMPARE(second.kind, QStringLiteral("ok"));
        QCOMPARE(second.answer.value(QStringLiteral("path")).toString(), QStringLiteral("/second"));
        // The hub recorded the GET and a single POST, so the attempt on the closed connection did
        // not make the POST count twice.
        QCOMPARE(hub.requests().size(), 2);
        QCOMPARE(hub.requests()[1].method, QByteArray("POST"));
        // The body has to be complete on the new connection, even if part of it had already gone
        // out on the old one.
        QCOMPARE(hub.requests()[1].body, QByteArray(R"({"n":2})"));
        QCOMPARE(hub.requests()[1].connection, connection);
    }
};

// Creates a QCoreApplication, which is enough for network calls and timers, so the test needs no
// display. The moc output has to be included here because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(ApiServiceTest)
#include "api_service_test.moc"
