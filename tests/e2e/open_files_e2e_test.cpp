// Opening and saving files against the development hub: a seeded member signs in, views a PDF,
// which the program hands to the system's opener (here a program of the test, first on the PATH,
// that records what it was given), and saves a copy of another file through Qt's own save dialog;
// both local files hold the hub's bytes.
#include "support/file_bytes.h"
#include "support/hub_files_e2e.h"
#include "support/hub_process.h"
#include "support/signed_in_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// The hub's bytes of the member's file `name`.
QByteArray hubBytes(const QString& baseUrl, const QString& token, const QString& name) {
    const QJsonObject record = named(filesOf(baseUrl, token), name);
    if (record.isEmpty())
        return "<not on the hub>";
    return rawGet(baseUrl + QStringLiteral("/api/files/%1/download")
                                .arg(record[QStringLiteral("id")].toInteger()),
                  token)
        .body;
}

// The lines the recording opener wrote, each a file URL or a path.
QStringList recorded(const QString& path) {
    const QByteArray text = contentOf(path);
    if (text == "<missing>")
        return {};
    QStringList opened;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty()) {
            const QUrl url(QString::fromUtf8(line));
            opened.append(url.isLocalFile() ? url.toLocalFile() : QString::fromUtf8(line));
        }
    return opened;
}

// Types `name` into the search field `search`, so that its card is the only one, in the search
// results.
bool findAlone(AccessibilityTree& tree, const Node& search, const QString& name) {
    if (!tree.setText(search, name))
        return false;
    return pollTree(
        [&] {
            const auto results = tree.find(QStringLiteral("Search results"));
            return results && tree.isShowing(*results) &&
                   tree.namesUnder(*results) == QStringList{name};
        },
        10000);
}

} // namespace

class OpenFilesE2eTest : public EndToEndTest {
    Q_OBJECT

private Q_SLOTS:
    void viewOpensAndSaveACopyKeeps() {
        // Qt's own file dialogs, which the accessibility tree drives, and xdg-open as the way to
        // the system's applications: no desktop's own.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("QT_QPA_PLATFORMTHEME");
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath("bin") && QDir(work.path()).mkpath("saved"));
        const QString record = work.filePath("opened.txt");
        const QString opener = work.filePath("bin/xdg-open");
        {
            QFile script(opener);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$TARNEL_TEST_OPENED\"\n");
        }
        QVERIFY(
            QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", work.filePath("bin") + ":" + environment.value("PATH"));
        environment.insert("TARNEL_TEST_OPENED", record);
        environment.insert("XDG_CACHE_HOME", work.filePath("cache"));
        environment.insert("XDG_DATA_HOME", work.filePath("data"));
        environment.remove("XDG_CURRENT_DESKTOP");
        environment.remove("QT_QPA_PLATFORMTHEME");

        SignedInProgram ana = signedInProgram(
            display(), bus(), {.workingDirectory = work.path(), .environment = environment});
        QVERIFY2(ana.failure.isEmpty(), qPrintable(ana.failure));
        const HubProcess& hub = *ana.hub;
        AccessibilityTree& tree = ana.tree;
        const auto mine = tree.waitFor(QStringLiteral("My files"));
        QVERIFY(mine);
        QTRY_VERIFY_WITH_TIMEOUT(tree.namesUnder(*mine).contains("Quarterly Report.pdf"), 10000);
        const QString token = tokenOf(hub.baseUrl(), kAna);
        QVERIFY(!token.isEmpty());
        const QString pdf = QStringLiteral("Quarterly Report.pdf");
        const QString results = QStringLiteral("Search results");

        // View: the PDF downloaded into the member's cache, and that copy handed to the opener.
        const auto search = tree.find(QStringLiteral("Search files..."));
        QVERIFY(search);
        QVERIFY(findAlone(tree, *search, pdf));
        QVERIFY(openActions(tree, display(), pdf, results));
        QVERIFY(pressWhenShowing(tree, QStringLiteral("View")));
        QVERIFY(tree.waitFor(QStringLiteral("Opening PDF viewer"), 10000));
        QTRY_COMPARE_WITH_TIMEOUT(recorded(record).size(), 1, 20000);
        const QString viewed = recorded(record).first();
        QVERIFY2(viewed.startsWith(work.filePath("cache")), qPrintable(viewed));
        QCOMPARE(QFileInfo(viewed).fileName(), pdf);
        const QByteArray pdfBytes = hubBytes(hub.baseUrl(), token, pdf);
        QVERIFY(pdfBytes.startsWith("%PDF"));
        QVERIFY(contentOf(viewed) == pdfBytes);

        // Save a copy of another file, where the save dialog says.
        const QString other = QStringLiteral("Contract Draft.docx");
        QVERIFY(findAlone(tree, *search, other));
        QVERIFY(openActions(tree, display(), other, results));
        QVERIFY(pressWhenShowing(tree, QStringLiteral("Save a copy")));
        QVERIFY(tree.waitFor(QStringLiteral("File name:"), 10000));
        const QString target = work.filePath("saved/copy of " + other);
        QVERIFY(tree.setTextOfEvery(QStringLiteral("File name:"), target));
        const auto save = waitForShowing(tree, QStringLiteral("Save"), 10000);
        QVERIFY(save);
        QVERIFY(tree.press(*save));
        QVERIFY(tree.waitFor("Saved copy of " + other, 20000));
        QCOMPARE(QDir(work.filePath("saved")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"copy of " + other});
        const QByteArray otherBytes = hubBytes(hub.baseUrl(), token, other);
        QVERIFY(otherBytes.size() > 0);
        QVERIFY(contentOf(target) == otherBytes);
        QCOMPARE(recorded(record).size(), 1); // saving opened nothing
        QCOMPARE(ana.run->process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(OpenFilesE2eTest)
#include "open_files_e2e_test.moc"
