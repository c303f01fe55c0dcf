// The fonts that the Windows tests give Wine: fonts without outlines are told apart from the rest,
// and their directories are left out of the fontconfig file, also through a parent directory.

#include "support/wine_fonts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// The start of one font: its version tag and a table directory with `tables`.
QByteArray font(const QByteArray& version, const QList<QByteArray>& tables) {
    QByteArray bytes = version;
    char count[2];
    qToBigEndian<quint16>(quint16(tables.size()), count);
    bytes += QByteArray(count, 2) + QByteArray(6, '\0');
    for (const QByteArray& tag : tables)
        bytes += tag + QByteArray(12, '\0');
    return bytes;
}

const QByteArray trueType("\0\1\0\0", 4);

QByteArray collection(const QList<QByteArray>& fonts) {
    QByteArray header = "ttcf" + QByteArray("\0\1\0\0", 4);
    char word[4];
    qToBigEndian<quint32>(quint32(fonts.size()), word);
    header += QByteArray(word, 4);
    qint64 offset = 12 + 4 * fonts.size();
    QByteArray bodies;
    for (const QByteArray& one : fonts) {
        qToBigEndian<quint32>(quint32(offset + bodies.size()), word);
        header += QByteArray(word, 4);
        bodies += one;
    }
    return header + bodies;
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class WineFontsTest : public QObject {
    Q_OBJECT

private slots:
    void tellsFontsWithoutOutlines_data();
    void tellsFontsWithoutOutlines();
    void readsTheMachinesEmojiFont();
    void leavesTheirDirectoriesOut();
};

void WineFontsTest::tellsFontsWithoutOutlines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("lacksOutlines");
    const QByteArray outlines = font(trueType, {"cmap", "glyf", "loca"});
    const QByteArray bitmaps = font(trueType, {"CBDT", "CBLC", "cmap"});
    QTest::newRow("TrueType outlines") << outlines << false;
    QTest::newRow("CFF outlines") << font("OTTO", {"CFF ", "cmap"}) << false;
    QTest::newRow("CFF2 outlines") << font("OTTO", {"CFF2", "cmap"}) << false;
    QTest::newRow("colour bitmaps only") << bitmaps << true;
    QTest::newRow("colour bitmaps beside outlines")
        << font(trueType, {"CBDT", "CBLC", "cmap", "glyf"}) << false;
    QTest::newRow("a collection with one bitmap font") << collection({outlines, bitmaps}) << true;
    QTest::newRow("a collection of outline fonts") << collection({outlines, outlines}) << false;
    // A directory that ends early says nothing: the font stays.
    QTest::newRow("cut short") << font(trueType, {"cmap", "glyf"}).left(20) << false;
    QTest::newRow("Type 1") << QByteArray("%!PS-AdobeFont-1.0: Standard Symbols") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void WineFontsTest::tellsFontsWithoutOutlines() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, lacksOutlines);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath("font.ttf");
    write(path, bytes);
    QCOMPARE(WineFonts::lacksOutlines(path), lacksOutlines);
}

void WineFontsTest::readsTheMachinesEmojiFont() {
    // The emoji font that the Linux client's tests install, and a font with outlines beside it.
    const QString emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    const QString dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!QFile::exists(emoji) || !QFile::exists(dejaVu))
        QSKIP("fonts-noto-color-emoji or fonts-dejavu-core is not installed");
    QVERIFY(WineFonts::lacksOutlines(emoji));
    QVERIFY(!WineFonts::lacksOutlines(dejaVu));
}

void WineFontsTest::leavesTheirDirectoriesOut() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray outlines = font(trueType, {"glyf"});
    const QByteArray bitmaps = font(trueType, {"CBDT"});
    write(root.filePath("sans/sans.ttf"), outlines);
    write(root.filePath("emoji/emoji.ttf"), bitmaps);
    write(root.filePath("serif/italic/italic.ttf"), outlines);
    write(root.filePath("mixed/colour/emoji.ttf"), bitmaps);
    write(root.filePath("mixed/mono/mono.ttf"), outlines);
    write(root.filePath("mixed/mixed.ttf"), outlines);
    write(root.filePath("R&D <fonts>/r.ttf"), outlines);

    const QString text = WineFonts::config({root.path(), root.filePath("missing")});
    QStringList named;
    const QRegularExpression dir("<dir>([^<]*)</dir>");
    for (const QRegularExpressionMatch& match : dir.globalMatch(text))
        named << match.captured(1);
    named.sort();
    const QString top = root.path();
    // Each clean directory once, by its highest clean ancestor; none that holds, or leads to, a
    // font without outlines.
    QCOMPARE(named, QStringList({top + "/R&amp;D &lt;fonts&gt;", top + "/mixed/mono", top + "/sans",
                                 top + "/serif"}));
    QVERIFY2(text.contains("<cachedir>/var/cache/fontconfig</cachedir>"), qPrintable(text));
}

QTEST_GUILESS_MAIN(WineFontsTest)
#include "wine_fonts_test.moc"
