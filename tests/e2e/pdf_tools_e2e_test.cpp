// The program against the development hub: a member merges two PDFs and converts one to
// grayscale, choosing the files and the folders in the program's own file dialogs, and the saved
// results are read back with qpdf.
#include "support/pdf_samples.h"
#include "support/signed_in_program.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Presses the first node named `name` that can be pressed; with `after`, only among the nodes that
// come after the first one named so (the controls of one tab share their names with the other's).
bool pressFirst(AccessibilityTree& tree, const QString& name, const QString& after = {}) {
    bool passed = after.isEmpty();
    for (const Node& node : tree.nodes()) {
        passed = passed || node.name == after;
        if (passed && node.name == name && tree.press(node))
            return true;
    }
    return false;
}

// Presses `name` once it can be pressed: the file dialog enables its buttons only for what it
// has read from disk, which it does in the background.
bool pressOnceEnabled(AccessibilityTree& tree, const QString& name) {
    return pollTree([&] { return pressFirst(tree, name); }, 10000);
}

// Waits until the file dialog has closed (its "Cancel" is gone); false when it stayed.
bool dialogClosed(AccessibilityTree& tree) {
    return tree.waitGone(QStringLiteral("Cancel"), 10000);
}

// In the open dialog that the last press opened, which shows the program's working folder: opens
// `names` there. Empty when the dialog closed, else what went wrong.
QString openFiles(AccessibilityTree& tree, const QStringList& names) {
    const QString field = QStringLiteral("File name:");
    if (!tree.waitFor(field))
        return QStringLiteral("no open dialog");
    if (!tree.waitFor(names.first()))
        return QStringLiteral("the dialog does not list ") + names.first();
    if (!tree.setTextOfEvery(field, '"' + names.join(QStringLiteral("\" \"")) + '"') ||
        !pressOnceEnabled(tree, QStringLiteral("Open")))
        return QStringLiteral("the dialog did not take ") + names.join(QStringLiteral(", "));
    return dialogClosed(tree) ? QString() : QStringLiteral("the open dialog stayed");
}

// In the folder dialog that the last press opened: chooses `folder`.
QString chooseFolder(AccessibilityTree& tree, const QString& folder) {
    const QString field = QStringLiteral("Directory:");
    if (!tree.waitFor(field))
        return QStringLiteral("no folder dialog");
    if (!tree.setTextOfEvery(field, folder) || !pressOnceEnabled(tree, QStringLiteral("Choose")))
        return QStringLiteral("the dialog did not take ") + folder;
    return dialogClosed(tree) ? QString() : QStringLiteral("the folder dialog stayed");
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class PdfToolsE2eTest : public EndToEndTest {
    Q_OBJECT

private Q_SLOTS:
    void mergeAndGrayscaleThroughTheDialogs() {
        // Qt's own file dialogs, which the accessibility tree drives; a desktop's platform theme
        // would bring its native ones.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("QT_QPA_PLATFORMTHEME");
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath("merged") && QDir(work.path()).mkpath("gray"));
        const QString colour = work.filePath("Colour.pdf");
        const QString twoPages = work.filePath("two pages.pdf");
        QVERIFY(write(colour, pdf_samples::make({QSize(200, 200)})));
        QVERIFY(write(twoPages, pdf_samples::make({QSize(300, 300), QSize(250, 250)})));
        QVERIFY(pdf_samples::pageContents(contentOf(colour)).contains(" rg"));
        const QString mergedFolder = work.filePath("merged");
        const QString grayFolder = work.filePath("gray");

        // The program's working folder is where its file dialogs start.
        SignedInProgram ana = signedInProgram(display(), bus(), {.workingDirectory = work.path()});
        QVERIFY2(ana.failure.isEmpty(), qPrintable(ana.failure));
        AccessibilityTree& tree = ana.tree;
        QVERIFY(tree.waitFor(QStringLiteral("PDF Tools")));
        QVERIFY(pressFirst(tree, QStringLiteral("PDF Tools")));
        // The hub runs Ghostscript.
        QVERIFY(tree.waitFor(QStringLiteral("GS Ready")));

        // Merge: both files in one pick, then the folder.
        QVERIFY(pressFirst(tree, QStringLiteral("Tap to browse PDFs")));
        QString answer = openFiles(tree, {"Colour.pdf", "two pages.pdf"});
        QVERIFY2(answer.isEmpty(), qPrintable(answer));
        QVERIFY(tree.waitFor(QStringLiteral("📎 Merge (2)")));
        QVERIFY(pressFirst(tree, QStringLiteral("Browse")));
        answer = chooseFolder(tree, mergedFolder);
        QVERIFY2(answer.isEmpty(), qPrintable(answer));
        QVERIFY(tree.waitFor(mergedFolder));
        QVERIFY(pressFirst(tree, QStringLiteral("Merge 2 PDFs")));
        QVERIFY(tree.waitFor("✅ Merged → " + mergedFolder + "/merged.pdf", 60000));
        QVERIFY(tree.find(QStringLiteral("📎 Merge (0)")));

        QCOMPARE(entriesOf(mergedFolder), QStringList{"merged.pdf"});
        const QByteArray merged = contentOf(mergedFolder + "/merged.pdf");
        QCOMPARE(pdf_samples::pageSizes(merged),
                 (QList<QSize>{QSize(200, 200), QSize(300, 300), QSize(250, 250)}));

        // Grayscale, on its own tab with its own folder.
        QVERIFY(pressFirst(tree, QStringLiteral("🎯 Grayscale (0)")));
        const QString grayTab = QStringLiteral("Convert to Grayscale");
        QVERIFY(pressFirst(tree, QStringLiteral("Tap to browse PDFs"), grayTab));
        answer = openFiles(tree, {"Colour.pdf"});
        QVERIFY2(answer.isEmpty(), qPrintable(answer));
        QVERIFY(tree.waitFor(QStringLiteral("🎯 Grayscale (1)")));
        QVERIFY(pressFirst(tree, QStringLiteral("Browse"), grayTab));
        answer = chooseFolder(tree, grayFolder);
        QVERIFY2(answer.isEmpty(), qPrintable(answer));
        QVERIFY(tree.waitFor(grayFolder));
        QVERIFY(pressFirst(tree, QStringLiteral("Convert 1 PDF(s)")));
        QVERIFY(tree.waitFor("✅ 1 file(s) converted → " + grayFolder, 60000));

        QCOMPARE(entriesOf(grayFolder), QStringList{"Colour_grayscale.pdf"});
        const QByteArray gray = contentOf(grayFolder + "/Colour_grayscale.pdf");
        QCOMPARE(pdf_samples::pageSizes(gray).size(), 1);
        const QString contents = QString::fromLatin1(pdf_samples::pageContents(gray));
        static const QRegularExpression colourOperator(QStringLiteral("\\b(rg|RG|k|K|sc|scn)\\b"));
        QVERIFY2(!contents.contains(colourOperator), qPrintable(contents));
        QCOMPARE(ana.run->process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(PdfToolsE2eTest)
#include "pdf_tools_e2e_test.moc"
