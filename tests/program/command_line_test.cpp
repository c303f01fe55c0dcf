// The host's command line: the arguments without the program's path, UTF-8 only.

#include "command_line.h"

#include <QTest>

// Checks how commandLineArguments() turns argv into strings. Each row puts one argument behind a
// fixed "first", so the result shows both whether the bytes were accepted as UTF-8 and whether the
// positions held.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
};

void CommandLineTest::arguments_data() {
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<bool>("kept");
    QTest::newRow("ASCII") << QByteArray("a b") << true;
    QTest::newRow("empty") << QByteArray("") << true;
    QTest::newRow("two, three and four bytes")
        << QByteArray("\xc3\xbc \xe2\x82\xac \xf0\x9f\x93\x82") << true;
    // U+10FFFF; the row with f4 90 80 80 is U+110000, one past it.
    QTest::newRow("last code point") << QByteArray("\xf4\x8f\xbf\xbf") << true;
    QTest::newRow("stray continuation byte") << QByteArray("a\x80") << false;
    // Decodes to 0x2f, "/", which must be written in one byte.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << false;
    // Would be U+D800, a UTF-16 half that UTF-8 excludes.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
    QTest::newRow("past the last code point") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::newRow("cut short") << QByteArray("\xe2\x82") << false;
    QTest::newRow("not a lead byte") << QByteArray("\xff") << false;
}

void CommandLineTest::arguments() {
    QFETCH(QByteArray, argument);
    QFETCH(bool, kept);
    const char* const argv[] = {"/path/to/velto_qel_user", "first", argument.constData(), nullptr};

    // The count of 3 includes the program's path but not the closing nullptr.
    const std::vector<std::string> arguments = commandLineArguments(3, argv);

    // The program's path is not among them; a bad argument stays, emptied, in its place.
    const std::vector<std::string> expected{"first", kept ? argument.toStdString() : ""};
    QVERIFY(arguments == expected);
}

QTEST_APPLESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
