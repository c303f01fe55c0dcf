// The search's matching rules: a name holds the text in any letter case, as a case-insensitive
// QString comparison has it, character by character, for every script; % and _ are plain
// characters; the newest 500 come first. The hub runs inside the test (in_process_hub.h), so
// that files with any name can be added to its store, and a store of an older layout opened.

#include "hub_store_detail.h"
#include "support/hub_calls.h"
#include "support/in_process_hub.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

namespace {

// Besides the demo office's files of Ana's, which none of the texts below finds.
const QStringList kNames{
    QStringLiteral("Résumé ÉTÉ.txt"),   QStringLiteral("STRASSE 5.txt"),
    QStringLiteral("Straße 7.txt"),     QStringLiteral("ΣΟΦΊΑ.txt"),
    QStringLiteral("100% done_v2.txt"), QStringLiteral("100 percent done v2.txt"),
    QStringLiteral("𐐀 Deseret.txt"),    QStringLiteral("\u212Aelvin scale.txt"),
    QStringLiteral("İzmir.txt"),        QStringLiteral("Izmir 2.txt"),
    QStringLiteral("🙂 smile.txt"),
};

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

QString character(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

QString errorOf(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

} // namespace

class DevhubSearchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_data.isValid());
        m_hub = std::make_unique<InProcessHub>(m_data.filePath(QStringLiteral("hub")));
        QVERIFY(m_hub->isServing());
        m_ana = signedIn(m_hub->baseUrl(), kAna);
        const std::int64_t ana = m_hub->store().callerForToken(*m_ana.token()).id;
        for (const QString& name : kNames)
            m_hub->store().addFile(ana, std::nullopt, name, "x",
                                   QStringLiteral("2030-01-01T00:00:00Z"));
    }

    // The folded name that the search compares is the same for two texts exactly when Qt
    // compares them equal regardless of case: every character against its other cases.
    void foldedNamesAreEqualExactlyWhenQtIgnoringCaseIs() {
        int mismatches = 0;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const QString text = character(c);
            for (const char32_t other : {QChar::toUpper(c), QChar::toLower(c),
                                         QChar::toTitleCase(c), QChar::toCaseFolded(c)}) {
                const QString otherText = character(other);
                const bool qtEqual = text.compare(otherText, Qt::CaseInsensitive) == 0;
                const bool foldedEqual =
                    store_detail::foldedName(text) == store_detail::foldedName(otherText);
                if (qtEqual != foldedEqual && ++mismatches <= 5)
                    qWarning("U+%04X and U+%04X: Qt %d, folded %d", unsigned(c), unsigned(other),
                             qtEqual, foldedEqual);
            }
        }
        QCOMPARE(mismatches, 0);
        // A surrogate without its other half is kept, not replaced.
        const QString lone = QStringLiteral("A") + QChar(0xd801) + QStringLiteral("B");
        QCOMPARE(store_detail::foldedName(lone), QStringLiteral("a") + QChar(0xd801) + "b");
    }

    void findsNamesHoldingTheText_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        const auto row = [](const char* name, const QString& query, const QStringList& found) {
            QTest::newRow(name) << query << found;
        };
        row("accented letters in another case", QStringLiteral("RÉSUMÉ été"),
            {QStringLiteral("Résumé ÉTÉ.txt")});
        row("blanks around the text are not part of it", QStringLiteral("  résumé "),
            {QStringLiteral("Résumé ÉTÉ.txt")});
        row("ß is not ss", QStringLiteral("straße"), {QStringLiteral("Straße 7.txt")});
        row("ss is not ß", QStringLiteral("ss"), {QStringLiteral("STRASSE 5.txt")});
        row("capital sharp s", QStringLiteral("STRAẞE"), {QStringLiteral("Straße 7.txt")});
        row("Greek with its accents", QStringLiteral("σοφία"), {QStringLiteral("ΣΟΦΊΑ.txt")});
        row("outside the basic plane", QStringLiteral("𐐨 deseret"),
            {QStringLiteral("𐐀 Deseret.txt")});
        row("Kelvin sign and k", QStringLiteral("KELVIN"),
            {QStringLiteral("\u212Aelvin scale.txt")});
        row("dotted capital I is not i", QStringLiteral("izmir"), {QStringLiteral("Izmir 2.txt")});
        row("dotted capital I", QStringLiteral("İZMIR"), {QStringLiteral("İzmir.txt")});
        row("emoji", QStringLiteral("🙂"), {QStringLiteral("🙂 smile.txt")});
        row("% is a character", QStringLiteral("0%"), {QStringLiteral("100% done_v2.txt")});
        row("_ is a character", QStringLiteral("_V2"), {QStringLiteral("100% done_v2.txt")});
        row("% alone", QStringLiteral("%"), {QStringLiteral("100% done_v2.txt")});
        row("nothing holds it", QStringLiteral("résumés"), {});
    }
    void findsNamesHoldingTheText() {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const QJsonObject answer = call(m_ana.get(QStringLiteral("/api/files/search"),
                                                  ApiService::Query{{QStringLiteral("q"), query}}));
        QCOMPARE(sorted(namesOf(answer[QStringLiteral("results")].toArray())), sorted(found));
    }

    // Of more matches than it gives, the newest, newest first.
    void givesTheNewest500First() {
        HubStore& store = m_hub->store();
        const std::int64_t ana = store.callerForToken(*m_ana.token()).id;
        const QDateTime kFirst(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC);
        QStringList newestFirst;
        for (int i = 0; i < 501; ++i) {
            const QString name = QStringLiteral("Many %1.txt").arg(i, 3, 10, QLatin1Char('0'));
            // Two a minute: the order goes by the time, then by the record.
            const QDateTime createdAt = kFirst.addSecs(60 * (i / 2));
            store.addFile(ana, std::nullopt, name, "", createdAt.toString(Qt::ISODate));
            newestFirst.prepend(name);
        }
        const QJsonObject answer =
            call(m_ana.get(QStringLiteral("/api/files/search"),
                           ApiService::Query{{QStringLiteral("q"), QStringLiteral("MANY")}}));
        QCOMPARE(namesOf(answer[QStringLiteral("results")].toArray()), newestFirst.mid(0, 500));
    }

    // A store written before names were kept folded is searched as well once opened again.
    void findsTheFilesOfAnOlderStore() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Caller owner;
        {
            HubStore store(dir.path());
            owner.id = store.addUser({QStringLiteral("olga"), QStringLiteral("Olga"),
                                      QStringLiteral("user"), true, QStringLiteral("VELTO-OLGA01"),
                                      QStringLiteral("OFC-200001"), std::nullopt});
            for (const QString& name : kNames)
                store.addFile(owner.id, std::nullopt, name, "x",
                              QStringLiteral("2030-01-01T00:00:00Z"));
        }
        sqlite3* db = nullptr;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("hub.sqlite3")));
        QCOMPARE(sqlite3_open(path.constData(), &db), SQLITE_OK);
        const int dropped = sqlite3_exec(db,
                                         "DROP INDEX files_by_age; "
                                         "ALTER TABLE files DROP COLUMN filename_folded",
                                         nullptr, nullptr, nullptr);
        const QString error = errorOf(db);
        sqlite3_close(db);
        QVERIFY2(dropped == SQLITE_OK, qPrintable(error));

        HubStore reopened(dir.path());
        QCOMPARE(namesOf(reopened.search(owner, QStringLiteral("σοφία"))),
                 QStringList{QStringLiteral("ΣΟΦΊΑ.txt")});
        QCOMPARE(reopened.search(owner, QStringLiteral(".TXT")).size(), kNames.size());
    }

private:
    QTemporaryDir m_data;
    std::unique_ptr<InProcessHub> m_hub;
    ApiService m_ana;
};

QTEST_GUILESS_MAIN(DevhubSearchTest)
#include "devhub_search_test.moc"
