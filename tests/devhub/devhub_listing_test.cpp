// The file listings, which the hub writes as JSON text of its own: they must be the bytes that
// QJsonDocument writes for the same records, whatever the names hold. The hub runs inside the
// test (in_process_hub.h), so that records with any name can be added to its store.

#include "json_text.h"
#include "support/hub_calls.h"
#include "support/hub_process.h"
#include "support/in_process_hub.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Every character that JSON text must escape, and characters that it must not mangle.
const QString kOddName = QStringLiteral("Zoë \"Z\" O\\Brien\t\x01\x1f\x7f 日本 🙂");
const QString kOddFilename =
    QStringLiteral("quote\" back\\slash\b\f\n\r\t\x01\x1f\x7f é 日本語 🙂 \u2028.pdf");

// Gives an empty object for text that does not parse or is not an object. The checks in the
// listing test then fail on that, and the warning says why.
QJsonObject parsedObject(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning("not a JSON object: %s", qPrintable(error.errorString()));
        return {};
    }
    return document.object();
}

} // namespace

class DevhubListingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The hub is started once and shared by the test functions. When a check fails here, Qt Test
    // runs none of them.
    void initTestCase() {
        QVERIFY(m_data.isValid());
        m_hub = std::make_unique<InProcessHub>(m_data.filePath(QStringLiteral("hub")));
        QVERIFY(m_hub->isServing());
    }

    // Each row is a single string; the expected bytes come from QJsonDocument at run time, so a
    // new row needs no expected value.
    void textIsWrittenAsQJsonDocumentWritesIt_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        // The text ends in a backslash: written unescaped, it would swallow the closing quote.
        QTest::newRow("quote and backslash") << QStringLiteral("a \"b\" \\c\\");
        QString controls;
        // Starts at U+0000, so the writer has to go by the string's length and not stop at a zero.
        // The row holds 33 characters: these 32 and U+007F.
        for (char16_t c = 0; c < 0x20; ++c)
            controls.append(QChar(c));
        QTest::newRow("control characters") << controls + QChar(0x7f);
        QTest::newRow("non-ASCII") << QStringLiteral("é ß 日本語 \u2028 \ufeff 🙂 𝄞");
        // Half a surrogate pair has no UTF-8 form of its own. This row and the next two place one
        // before an ordinary character, at the very end, where there is no next unit to look at,
        // and as a low half with no high one before it.
        QTest::newRow("lone high surrogate") << QString(QChar(0xd83d)) + QStringLiteral("x");
        QTest::newRow("high surrogate at the end") << QStringLiteral("x") + QChar(0xd83d);
        QTest::newRow("lone low surrogate") << QStringLiteral("x") + QChar(0xde42);
    }
    void textIsWrittenAsQJsonDocumentWritesIt() {
        QFETCH(QString, text);
        // The keys in QJsonObject's order, as the writer's callers give them.
        JsonText out;
        out.beginArray();
        out.beginObject();
        out.key("none");
        // An empty optional has to come out as null, with its key kept.
        out.value(std::optional<std::int64_t>());
        out.key("numbers");
        out.beginArray();
        // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would
        // give ...992.
        for (const std::int64_t number :
             {std::int64_t{0}, std::int64_t{-1}, std::int64_t{9'007'199'254'740'993}})
            out.value(number);
        out.endArray();
        out.key("text");
        out.value(text);
        out.endObject();
        // An empty object straight after a filled one: it needs a comma before it and none inside.
        out.beginObject();
        out.endObject();
        out.endArray();
        // The order of the keys here does not matter, since QJsonObject sorts them: none, numbers,
        // text.
        const QJsonArray expected{QJsonObject{{QStringLiteral("text"), text},
                                              {QStringLiteral("none"), QJsonValue::Null},
                                              {QStringLiteral("numbers"),
                                               QJsonArray{0, -1, qint64{9'007'199'254'740'993}}}},
                                  QJsonObject{}};
        // take() is called on an rvalue, so the writer is given up here and must not be used
        // afterwards.
        QCOMPARE(QByteArray::fromStdString(std::move(out).take()),
                 QJsonDocument(expected).toJson(QJsonDocument::Compact));
    }

    // Own files (one locked by another member, one by the caller herself) and a file shared with
    // her, each named with every kind of character: the answers hold exactly these records, in
    // the bytes that QJsonDocument writes for them.
    void listingsHoldTheirRecordsInQJsonDocumentBytes() {
        HubStore& store = m_hub->store();
        const QString token = *signedIn(m_hub->baseUrl(), kAna).token();
        const std::int64_t ana = store.callerForToken(token).id;
        const std::int64_t zoe = store.addUser(
            {QStringLiteral("zoe"), kOddName, QStringLiteral("user"), true,
             QStringLiteral("VELTO-ZOE777"), QStringLiteral("ZOE-777"), std::nullopt});
        const QString createdAt = QStringLiteral("2031-01-02T03:04:05Z");
        // Five bytes of content, hence the file_size of 5 expected below.
        const std::int64_t lockedByZoe =
            store.addFile(ana, std::nullopt, kOddFilename, "12345", createdAt);
        store.lockFile(lockedByZoe, zoe);
        const std::int64_t lockedByAna =
            store.addFile(ana, std::nullopt, QStringLiteral("Ana's \"own\".txt"), "1", createdAt);
        store.lockFile(lockedByAna, ana);
        // No content at all, so that a size of 0 is covered too.
        const std::int64_t fromZoe = store.addFile(zoe, std::nullopt, kOddFilename, "", createdAt);
        store.addShare(fromZoe, ana, QStringLiteral("edit"));

        // The fields that both of Ana's records have in common. updated_at equals the creation
        // time although both files were locked since: a lock does not count as a change.
        const QJsonObject own{
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("folder_id"), QJsonValue::Null},
            {QStringLiteral("owner_id"), qint64{ana}},
            {QStringLiteral("permission_type"), QStringLiteral("owner")},
            {QStringLiteral("updated_at"), createdAt},
        };
        QJsonObject lockedByZoeRecord = own;
        lockedByZoeRecord.insert(QStringLiteral("id"), qint64{lockedByZoe});
        lockedByZoeRecord.insert(QStringLiteral("filename"), kOddFilename);
        lockedByZoeRecord.insert(QStringLiteral("file_size"), 5);
        lockedByZoeRecord.insert(QStringLiteral("mime_type"), QStringLiteral("application/pdf"));
        // is_locked tells whether somebody else holds the lock: 1 here for Zoe's, but 0 in the
        // next record, where the caller holds it herself. The holder's name is given in both
        // cases.
        lockedByZoeRecord.insert(QStringLiteral("is_locked"), 1);
        lockedByZoeRecord.insert(QStringLiteral("locked_by_name"), kOddName);
        QJsonObject lockedByAnaRecord = own;
        lockedByAnaRecord.insert(QStringLiteral("id"), qint64{lockedByAna});
        lockedByAnaRecord.insert(QStringLiteral("filename"), QStringLiteral("Ana's \"own\".txt"));
        lockedByAnaRecord.insert(QStringLiteral("file_size"), 1);
        lockedByAnaRecord.insert(QStringLiteral("mime_type"),
                                 QStringLiteral("text/plain; charset=utf-8"));
        lockedByAnaRecord.insert(QStringLiteral("is_locked"), 0);
        lockedByAnaRecord.insert(QStringLiteral("locked_by_name"), QStringLiteral("Ana Lima"));
        // A shared file's record has other fields than an own one: owner_name, shared_at and
        // shared_by_name come in, folder_id and locked_by_name are absent. Records are compared
        // whole, so a surplus field fails the test as well.
        const QJsonObject fromZoeRecord{
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("file_size"), 0},
            {QStringLiteral("filename"), kOddFilename},
            {QStringLiteral("id"), qint64{fromZoe}},
            {QStringLiteral("is_locked"), 0},
            {QStringLiteral("mime_type"), QStringLiteral("application/pdf")},
            {QStringLiteral("owner_id"), qint64{zoe}},
            {QStringLiteral("owner_name"), kOddName},
            {QStringLiteral("permission_type"), QStringLiteral("edit")},
            {QStringLiteral("shared_at"), store.now()},
            {QStringLiteral("shared_by_name"), kOddName},
            {QStringLiteral("updated_at"), createdAt},
        };

        // Another status only leaves a warning; the body is returned all the same and left to the
        // checks that follow.
        const auto listing = [&](const QString& path) {
            const RawAnswer answer = rawGet(m_hub->baseUrl() + path, token);
            if (answer.status != 200)
                qWarning("%s answered %d", qPrintable(path), answer.status);
            return answer.body;
        };
        const QByteArray mine = listing(QStringLiteral("/api/files/my"));
        const QByteArray shared = listing(QStringLiteral("/api/files/shared-with-me"));
        for (const QByteArray& body : {mine, shared}) {
            // Parsing and writing again sorts the keys, drops blanks and normalises the escapes.
            // The bytes stay the same only if the hub wrote them that way already; "id" ahead of
            // "filename", for instance, would come back swapped.
            QCOMPARE(QJsonDocument(parsedObject(body)).toJson(QJsonDocument::Compact), body);
            QCOMPARE(parsedObject(body).keys(), QStringList{QStringLiteral("files")});
        }
        const QJsonArray myRecords = parsedObject(mine)[QStringLiteral("files")].toArray();
        // Looked up one by one, not as a whole list, so other files of Ana's may be in the
        // listing.
        QVERIFY(myRecords.contains(lockedByZoeRecord));
        QVERIFY(myRecords.contains(lockedByAnaRecord));
        QVERIFY(!myRecords.contains(fromZoeRecord));
        QVERIFY(parsedObject(shared)[QStringLiteral("files")].toArray().contains(fromZoeRecord));
    }

private:
    // Declared before the hub, so destroyed after it: the folder is removed only once the hub is
    // gone.
    QTemporaryDir m_data;
    std::unique_ptr<InProcessHub> m_hub;
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(DevhubListingTest)
#include "devhub_listing_test.moc"
