// The Windows host's conversion of command-line arguments from UTF-16 to UTF-8.

#include "utf8_from_utf16.h"

#include <QTest>

// Each row of conversion_data() is one run of conversion(). The null pointer has a test of its own
// because a std::u16string column cannot hold one.
class Utf8FromUtf16Test : public QObject {
    Q_OBJECT

private slots:
    void conversion_data();
    void conversion();
    void absentString();
};

void Utf8FromUtf16Test::conversion_data() {
    QTest::addColumn<std::u16string>("text");
    QTest::addColumn<QByteArray>("expected");

    const auto repeated = [](char16_t unit, std::size_t count) {
        return std::u16string(count, unit);
    };
    // Lengths follow the header's constant, while the row names spell out its value.
    const std::size_t limit = maxConvertedUtf16Units;

    QTest::newRow("ASCII") << std::u16string(u"a b") << QByteArray("a b");
    QTest::newRow("empty") << std::u16string() << QByteArray();
    QTest::newRow("two, three and four bytes")
        << std::u16string(u"ü € 📂") << QByteArray("\xc3\xbc \xe2\x82\xac \xf0\x9f\x93\x82");
    QTest::newRow("last code point")
        << std::u16string(u"\U0010FFFF") << QByteArray("\xf4\x8f\xbf\xbf");
    // Strict: one bad unit empties the whole argument.
    QTest::newRow("unpaired high surrogate at the end")
        << std::u16string(u"ab\xD800") << QByteArray();
    // The literal is split because b is a hex digit: unsplit, the escape would run on as D83Db,
    // too large for one char16_t.
    QTest::newRow("high surrogate before a letter") << std::u16string(u"a\xD83D"
                                                                      u"b")
                                                    << QByteArray();
    QTest::newRow("lone low surrogate") << std::u16string(u"\xDC00z") << QByteArray();
    QTest::newRow("surrogates the wrong way round")
        << std::u16string(u"\xDCC2\xD83D") << QByteArray();
    // Only the first 32767 units count.
    QTest::newRow("32767 units") << repeated(u'x', limit) << QByteArray(qsizetype(limit), 'x');
    QTest::newRow("more, cut at 32767")
        << repeated(u'x', limit + 100) << QByteArray(qsizetype(limit), 'x');
    QTest::newRow("a bad unit past the cut is not seen")
        << repeated(u'x', limit) + u"\xD800" << QByteArray(qsizetype(limit), 'x');
    // 32766 letters and a two-unit emoji make 32768 units. The cut keeps the emoji's high
    // surrogate and drops its partner, so the strict rule empties the whole result.
    QTest::newRow("a pair split by the cut") << repeated(u'x', limit - 1) + u"📂" << QByteArray();
}

void Utf8FromUtf16Test::conversion() {
    QFETCH(std::u16string, text);
    QFETCH(QByteArray, expected);
    // An empty result matches a row's null QByteArray(), since == treats null and empty byte
    // arrays as equal.
    QCOMPARE(QByteArray::fromStdString(utf8FromUtf16(text.c_str())), expected);
}

void Utf8FromUtf16Test::absentString() {
    QCOMPARE(utf8FromUtf16(static_cast<const char16_t*>(nullptr)), std::string());
}

// No application object is made, as these tests need no event loop.
QTEST_APPLESS_MAIN(Utf8FromUtf16Test)
#include "utf8_from_utf16_test.moc"
