// The program against the development hub: a tarnel-devhub on 127.0.0.1 with a free port and a
// fresh data folder, so with the seeded demo office; the program on a private X server, read
// through its accessibility tree on a private bus.
#include "support/signed_in_program.h"

#include <QTest>

class DevhubE2eTest : public EndToEndTest {
    Q_OBJECT

private Q_SLOTS:
    void seededMemberSeesTheirFiles() {
        SignedInProgram ana = signedInProgram(display(), bus());
        QVERIFY2(ana.failure.isEmpty(), qPrintable(ana.failure));
        AccessibilityTree& tree = ana.tree;

        // Ana's own files, in any folder, and those that others shared with her.
        const auto mine = tree.waitFor(QStringLiteral("My files"));
        QVERIFY(mine);
        QTRY_VERIFY_WITH_TIMEOUT(tree.namesUnder(*mine).contains("Quarterly Report.pdf"), 10000);
        const QStringList own = tree.namesUnder(*mine);
        QVERIFY2(own.contains("Contract Draft.docx") && own.contains("Q1 Summary.pdf"),
                 qPrintable(own.join(", ")));
        // The floor plan that Ben shared with her is not among her own.
        QVERIFY(!own.contains("Floor Plan.pdf"));
        QVERIFY(tree.find("📂 Mine (" + QString::number(own.size()) + ")"));
        QVERIFY(tree.isShowing(*mine));

        const auto shared = tree.find(QStringLiteral("Shared files"));
        QVERIFY(shared);
        const QStringList others = tree.namesUnder(*shared);
        QVERIFY2(others.contains("Floor Plan.pdf") && others.contains("Office Policies.pdf"),
                 qPrintable(others.join(", ")));
        QVERIFY(tree.find("🤝 Shared (" + QString::number(others.size()) + ")"));
        QCOMPARE(ana.run->process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(DevhubE2eTest)
#include "devhub_e2e_test.moc"
