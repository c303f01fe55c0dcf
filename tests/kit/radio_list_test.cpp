// The kit's radio list: rows made once per set of texts, and a choice reported only when it
// changes.
#include "core/ui/radio_list.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

class RadioListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choosingReportsOnlyAChange() {
        RadioList list;
        list.resize(300, 200);
        list.show();
        const QStringList items{"http://10.0.0.2:8080", "http://10.0.0.7:8080"};
        list.setItems(items);
        list.setCurrent(items.at(0));
        const QPointer<RadioItem> first = list.rows().at(0);
        QSignalSpy chosen(&list, &RadioList::chosen);

        // A refresh with the same texts keeps the rows (and with them focus and hover).
        list.setItems(items);
        list.setCurrent(items.at(0));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first);
        QCOMPARE(list.rows().at(0), first.data());

        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(first->isChecked()); // a click never clears the mark
        QCOMPARE(chosen.count(), 0);

        QTest::mouseClick(list.rows().at(1), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), items.at(1));
        QCOMPARE(list.current(), items.at(1));
        QVERIFY(!first->isChecked());

        list.setCurrent(QStringLiteral("http://10.0.0.9:8080"));
        QVERIFY(list.current().isEmpty());
        QVERIFY(!list.rows().at(0)->isChecked() && !list.rows().at(1)->isChecked());
    }
};

QTEST_MAIN(RadioListTest)
#include "radio_list_test.moc"
