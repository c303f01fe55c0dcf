// The one reader of the hub's file records, which every list, card, sheet and action uses.
#include "features/my_files/file_record.h"

#include <QJsonDocument>
#include <QTest>
#include <optional>

// Pins how the hub's JSON becomes FileRecord values: one object at a time, a whole array, or the
// text of a list read without a document. FileRecord::of is the yardstick for listOf, and listOf
// in turn for the records read from text and for those that FileListReader assembles from slices.
// Most tests are tables: a function ending in _data fills the rows, and its namesake runs once for
// each of them. The optional types are declared as metatypes because QTest carries the columns'
// values by type.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The record that `json` holds, or an empty one when it is no object.
FileRecord recordOf(const QByteArray& json) {
    // Text that does not parse gives a null document, and object() on that is empty, so a slip in
    // a row's JSON raises no error here. It reads as a record with no fields.
    return FileRecord::of(QJsonDocument::fromJson(json).object());
}

} // namespace

class FileRecordTest : public QObject {
    Q_OBJECT

private slots:
    // The value is pasted into an object as it stands, so each row spells it as JSON would, quotes
    // included. An empty optional is expected wherever the value is not a whole number that fits
    // qint64.
    void idIsAWholeNumberOrNothing_data() {
        QTest::addColumn<QByteArray>("value"); // JSON text; empty for no `id` at all
        QTest::addColumn<std::optional<qint64>>("id");
        // The operand's type must match the column's, so the empty case is a typed optional rather
        // than std::nullopt, and the numbers are wrapped the same way.
        const std::optional<qint64> none;
        QTest::newRow("whole") << QByteArray("42") << std::optional<qint64>(42);
        QTest::newRow("zero") << QByteArray("0") << std::optional<qint64>(0);
        // The hub's ids are positive; the reader, as every id check before it, takes any.
        QTest::newRow("negative") << QByteArray("-7") << std::optional<qint64>(-7);
        QTest::newRow("written with a fraction of zero")
            << QByteArray("2.0") << std::optional<qint64>(2);
        QTest::newRow("written with an exponent")
            << QByteArray("1e3") << std::optional<qint64>(1000);
        // This is 2^53 + 1, which a double cannot hold: it would round to 9007199254740992. The
        // row fails if the id passes through a double on its way.
        QTest::newRow("beyond 2^53, exactly")
            << QByteArray("9007199254740993") << std::optional<qint64>(9007199254740993);
        QTest::newRow("a fraction") << QByteArray("1.5") << none;
        // qint64 ends near 9.22e18. A number past either end gives no id, rather than the nearest
        // one that fits.
        QTest::newRow("beyond qint64") << QByteArray("1e19") << none;
        QTest::newRow("below qint64") << QByteArray("-1e19") << none;
        QTest::newRow("digits as text") << QByteArray(R"("12")") << none;
        QTest::newRow("empty text") << QByteArray(R"("")") << none;
        QTest::newRow("truth value") << QByteArray("true") << none;
        QTest::newRow("null") << QByteArray("null") << none;
        QTest::newRow("absent") << QByteArray() << none;
        QTest::newRow("a list") << QByteArray("[1]") << none;
        QTest::newRow("an object") << QByteArray(R"({"id": 1})") << none;
    }
    void idIsAWholeNumberOrNothing() {
        QFETCH(QByteArray, value);
        QFETCH(std::optional<qint64>, id);
        // For 42 the text becomes {"filename": "a.pdf", "id": 42}. The file name is in both forms,
        // so a value that broke the JSON shows as an empty name and cannot pass for a record
        // without an id.
        const FileRecord record =
            recordOf(value.isEmpty() ? QByteArray(R"({"filename": "a.pdf"})")
                                     : R"({"filename": "a.pdf", "id": )" + value + '}');
        QCOMPARE(record.id, id);
        QCOMPARE(record.name, QStringLiteral("a.pdf")); // an odd id spoils no other field
    }

    // After the JSON, a row gives the expected values in column order. A field the JSON leaves out
    // expects its default: empty name and permission, size 0, no owner, no right to edit, no lock.
    void fieldsReadAsTheHubSentThem_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<std::optional<QString>>("owner");
        QTest::addColumn<QString>("permission");
        QTest::addColumn<bool>("mayEdit");
        QTest::addColumn<bool>("locked");
        const std::optional<QString> none;
        // Makes an owner that is present, so that owner("") and none stay two different
        // expectations.
        const auto owner = [](const char* text) {
            return std::optional<QString>(QString::fromUtf8(text));
        };
        QTest::newRow("every field")
            << QByteArray(R"({"id": 1, "filename": "a.pdf", "file_size": 2048,
                "owner_name": "Ana", "permission_type": "edit", "is_locked": 1})")
            << "a.pdf" << qint64(2048) << owner("Ana") << "edit" << true << true;
        QTest::newRow("no fields")
            << QByteArray("{}") << "" << qint64(0) << none << "" << false << false;
        // A null counts as absent, for the owner too: it is none, not the text "null".
        QTest::newRow("every field null")
            << QByteArray(R"({"filename": null, "file_size": null, "owner_name": null,
                "permission_type": null, "is_locked": null})")
            << "" << qint64(0) << none << "" << false << false;
        // Nothing is converted between text and number here: "2048" is no size and "1" is no lock.
        // The owner is left out, as it does take other types; the rows below cover it.
        QTest::newRow("every field of another type")
            << QByteArray(R"({"filename": 42, "file_size": "2048", "permission_type": 1,
                "is_locked": "1"})")
            << "" << qint64(0) << none << "" << false << false;
        QTest::newRow("size negative") << QByteArray(R"({"file_size": -5})") << "" << qint64(-5)
                                       << none << "" << false << false;
        // A size that does not fit becomes 0, just as an absent one, while the negative size above
        // is kept as sent.
        QTest::newRow("size beyond qint64") << QByteArray(R"({"file_size": 1e19})") << ""
                                            << qint64(0) << none << "" << false << false;
        QTest::newRow("owner empty text") << QByteArray(R"({"owner_name": ""})") << "" << qint64(0)
                                          << owner("") << "" << false << false;
        // An owner that is not text is kept as its JSON text. Lists and objects are written
        // compactly, so [1, "Ana"] loses its space and becomes [1,"Ana"].
        QTest::newRow("owner a number") << QByteArray(R"({"owner_name": 1.5})") << "" << qint64(0)
                                        << owner("1.5") << "" << false << false;
        QTest::newRow("owner a truth value") << QByteArray(R"({"owner_name": false})") << ""
                                             << qint64(0) << owner("false") << "" << false << false;
        QTest::newRow("owner a list") << QByteArray(R"({"owner_name": [1, "Ana"]})") << ""
                                      << qint64(0) << owner(R"([1,"Ana"])") << "" << false << false;
        QTest::newRow("owner an object")
            << QByteArray(R"({"owner_name": {"name": "Ana"}})") << "" << qint64(0)
            << owner(R"({"name":"Ana"})") << "" << false << false;
        QTest::newRow("shared to view") << QByteArray(R"({"permission_type": "view"})") << ""
                                        << qint64(0) << none << "view" << false << false;
        // The permission is kept as sent but compared with its case: EDIT gives no right to edit.
        QTest::newRow("edit in capitals") << QByteArray(R"({"permission_type": "EDIT"})") << ""
                                          << qint64(0) << none << "EDIT" << false << false;
        // The lock goes by the number's value, so 1.0 is as good as 1. The next two rows hold the
        // other side: neither 2 nor true locks a file.
        QTest::newRow("lock written 1.0") << QByteArray(R"({"is_locked": 1.0})") << "" << qint64(0)
                                          << none << "" << false << true;
        QTest::newRow("lock other than 1")
            << QByteArray(R"({"is_locked": 2})") << "" << qint64(0) << none << "" << false << false;
        QTest::newRow("lock a truth value") << QByteArray(R"({"is_locked": true})") << ""
                                            << qint64(0) << none << "" << false << false;
    }
    // QCOMPARE leaves the function at the first difference, so a failing row names one field even
    // if later ones are wrong as well.
    void fieldsReadAsTheHubSentThem() {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(std::optional<QString>, owner);
        QFETCH(QString, permission);
        QFETCH(bool, mayEdit);
        QFETCH(bool, locked);
        const FileRecord record = recordOf(json);
        QCOMPARE(record.name, name);
        QCOMPARE(record.size, size);
        QCOMPARE(record.owner, owner);
        QCOMPARE(record.permission, permission);
        QCOMPARE(record.mayEdit(), mayEdit);
        QCOMPARE(record.locked, locked);
    }

    // A listing's records are each record as FileRecord::of reads it, in the hub's order, an
    // entry that is no object an empty one; the reader of a listing's slices puts each slice's
    // records in their places, whatever order the slices were read in.
    void listingsReadAsTheirRecords() {
        // Six entries: objects at 0, 4 and 5, with a text, a null and a list between them.
        const QJsonArray entries = QJsonDocument::fromJson(R"([
            {"id": 1, "filename": "a.pdf", "owner_name": "Ana", "permission_type": "edit"},
            "b.pdf", null, [1],
            {"id": 2, "filename": "c.pdf", "owner_name": "Ana", "permission_type": "view"},
            {"id": 3, "owner_name": 7, "permission_type": "edit", "is_locked": 1}
        ])")
                                       .array();
        QList<FileRecord> expected;
        // toObject() of an entry that is no object is empty, so entries 1 to 3 keep a place in the
        // list and the indexes stay those of the hub.
        for (const QJsonValue& entry : entries)
            expected.append(FileRecord::of(entry.toObject()));
        QCOMPARE(FileRecord::listOf(entries), expected);
        // Both lists above rest on the same reader, so this states outright what an entry that is
        // no object looks like.
        QCOMPARE(expected[1], FileRecord());

        // Each slice comes with the index of its first record: 4 and 5 arrive first, then 0 to 2,
        // then 3. begin() precedes the slices, and end() gets the total, 6, before the records are
        // taken.
        FileListReader reader;
        reader.begin();
        reader.read(4, QJsonArray{entries[4], entries[5]});
        reader.read(0, QJsonArray{entries[0], entries[1], entries[2]});
        reader.read(3, QJsonArray{entries[3]});
        reader.end(entries.size());
        QCOMPARE(reader.records(), expected);
    }

    // The plain text of a list, read without a document, gives the records that its document
    // gives; any text beyond plain is left to the document.
    void plainListsReadAsTheirDocuments_data() {
        // Says whether readPlainInto should accept the text. The refused rows hold both valid
        // JSON, such as escapes and fractions, and text that is no JSON at all.
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<bool>("plain");
        QTest::newRow("every field")
            << QByteArray(
                   R"([{"id":1,"filename":"Quarterly report.pdf","file_size":2048,"mime_type":)"
                   R"("application/pdf","owner_id":2,"is_locked":1,"permission_type":"edit","created_at":)"
                   R"("2024-03-01T09:30:00Z","updated_at":"2024-03-02T10:00:00Z","owner_name":"Ana Ruiz",)"
                   R"("folder_id":7},{"id":2,"filename":"b","file_size":0,"is_locked":0,)"
                   R"("permission_type":"edit","owner_name":null,"folder_id":null,"shared":true}])")
            << true;
        // An ordinary literal, not a raw one, so that \t, \r and \n are real white space. The
        // second entry is an empty object and still counts as a record.
        QTest::newRow("space everywhere JSON allows")
            << QByteArray(" [ { \"id\" : 1 , \"filename\" :\t\"a\" }\n,\r\n{ } ] ") << true;
        QTest::newRow("no entries") << QByteArray("[]") << true;
        QTest::newRow("texts beyond ASCII")
            << QByteArray(R"([{"filename":"Grüße 📂.pdf","owner_name":"Zoë"}])") << true;
        // A wrong type does not make a list less than plain; the field just has to come out as the
        // document gives it. The owner is the exception, in a row below, since a number there
        // would have to become text.
        QTest::newRow("other types in the fields")
            << QByteArray(R"([{"id":"1","filename":5,"file_size":"9","is_locked":true,)"
                          R"("permission_type":null,"updated_at":false,"folder_id":"3"}])")
            << true;
        // Refused although it looks like a whole number; the next row shows that the minus sign
        // alone is no reason.
        QTest::newRow("minus zero") << QByteArray(R"([{"folder_id":-0}])") << false;
        QTest::newRow("negative numbers") << QByteArray(R"([{"id":-4,"file_size":0}])") << true;
        // The limit lies between 15 and 16 digits. Any whole number of 15 digits is below 2^53,
        // about 9.007e15, while sixteen nines are above it.
        QTest::newRow("15 digits") << QByteArray(R"([{"id":999999999999999}])") << true;
        QTest::newRow("16 digits") << QByteArray(R"([{"id":9999999999999999}])") << false;
        QTest::newRow("a fraction") << QByteArray(R"([{"file_size":1.5}])") << false;
        QTest::newRow("an exponent") << QByteArray(R"([{"id":1e3}])") << false;
        QTest::newRow("an escape") << QByteArray("[{\"filename\":\"a\\\"b\"}]") << false;
        QTest::newRow("an owner that is a number") << QByteArray(R"([{"owner_name":7}])") << false;
        QTest::newRow("a field given twice") << QByteArray(R"([{"id":1,"id":2}])") << false;
        QTest::newRow("a list in an entry") << QByteArray(R"([{"tags":[1]}])") << false;
        QTest::newRow("an entry that is no object") << QByteArray(R"(["a.pdf"])") << false;
        // \xC3 opens a sequence of two bytes, but \x28 is a plain parenthesis and cannot continue
        // it.
        QTest::newRow("not UTF-8") << QByteArray("[{\"filename\":\"\xC3\x28\"}]") << false;
        // JSON allows a tab between tokens but not bare inside a text, where it has to be escaped.
        QTest::newRow("a tab in a text") << QByteArray("[{\"filename\":\"a\tb\"}]") << false;
        QTest::newRow("cut short") << QByteArray(R"([{"id":1})") << false;
        QTest::newRow("text after the list") << QByteArray(R"([{"id":1}] x)") << false;
        QTest::newRow("a number run into a word") << QByteArray(R"([{"id":12ab}])") << false;
    }
    void plainListsReadAsTheirDocuments() {
        QFETCH(QByteArray, list);
        QFETCH(bool, plain);
        // Where the text is no JSON, the document's array is empty, so the reader is asked for 0
        // entries and must still refuse.
        const QJsonArray entries = QJsonDocument::fromJson(list).array();
        // At least one record is allocated, so that data() points at a real element for an empty
        // list too. The template argument is needed because 1 is an int and size() is not.
        const qsizetype count = std::max<qsizetype>(entries.size(), 1);
        QList<FileRecord> records(count);
        // After a refusal the records are not looked at: what they then hold is not part of what
        // this test promises.
        QCOMPARE(FileRecord::readPlainInto(records.data(), entries.size(), list), plain);
        if (plain)
            QCOMPARE(records.first(entries.size()), FileRecord::listOf(entries));
    }

    // A list's text gives its records only for as many entries as it holds; the slices of a
    // listing read as text land in their places, and a slice that is not plain is read again
    // as a document.
    void listingsReadFromTheirText() {
        const QByteArray two = R"([{"id":1,"owner_name":"Ana"},{"id":2,"owner_name":"Ana"}])";
        QList<FileRecord> records(3);
        // Two entries are refused both as one and as three. The buffer holds three records, so
        // even the larger count stays inside it.
        QVERIFY(!FileRecord::readPlainInto(records.data(), 1, two));
        QVERIFY(!FileRecord::readPlainInto(records.data(), 3, two));

        const QByteArray plainSlice = R"([{"id":3,"permission_type":"view"}])";
        const QByteArray oddSlice = "[{\"id\":4,\"filename\":\"a\\u00e9.pdf\"}]";
        FileListReader reader;
        reader.begin();
        // readText takes the first index, the number of entries and the text. Its false for the
        // escaped name below is the sign to read the same place again through read().
        QVERIFY(reader.readText(2, 1, plainSlice));
        QVERIFY(!reader.readText(3, 1, oddSlice));
        reader.read(3, QJsonDocument::fromJson(oddSlice).array());
        QVERIFY(reader.readText(0, 2, two));
        reader.end(4);
        // The expected list is joined in the hub's order, 0 to 3, though the slices were read as
        // 2, 3 and then 0.
        QJsonArray all = QJsonDocument::fromJson(two).array();
        all.append(QJsonDocument::fromJson(plainSlice).array().first());
        all.append(QJsonDocument::fromJson(oddSlice).array().first());
        QCOMPARE(reader.records(), FileRecord::listOf(all));
        QCOMPARE(reader.records()[3].name, QStringLiteral("aé.pdf"));
    }
};

// Runs with a QCoreApplication only, so no test here may create a widget. The moc file is included
// because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(FileRecordTest)
#include "file_record_test.moc"
