// The certificate authorities that the client trusts besides the system's.
#include "services/trusted_authorities.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A self-signed authority, made for this test with: openssl req -x509 -newkey ec
// -pkeyopt ec_paramgen_curve:P-256 -nodes -days 36500 -subj "/CN=Tarnel test authority"
const char kAuthority[] = R"(-----BEGIN CERTIFICATE-----
MIIBlzCCAT2gAwIBAgIUbggmrH35Oj/oCSZVgzE8scmar5kwCgYIKoZIzj0EAwIw
IDEeMBwGA1UEAwwVVGFybmVsIHRlc3QgYXV0aG9yaXR5MCAXDTI2MTIzMTA0MjU1
MloYDzIxMjYxMjA3MDQyNTUyWjAgMR4wHAYDVQQDDBVUYXJuZWwgdGVzdCBhdXRo
b3JpdHkwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAATqWn/a0rIc+BgqKfb1qu3i
zJWwd/ELtxqUtxR9JjzOOmJY3RdmXnUivkmuvitWgmXYf3T2uGYGonGxY3F21E5I
o1MwUTAdBgNVHQ4EFgQUPmVVTfJ2DNaa5xaDsazb1zJYhcAwHwYDVR0jBBgwFoAU
PmVVTfJ2DNaa5xaDsazb1zJYhcAwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQD
AgNIADBFAiEAwud5B/II14PhcCC6I/JCXlqlQRiWWXsjnBA46OSs1OgCIAwgBZcG
rlJeV6kIkAVRmm6WNSYkG25AeuSih2TVkPci
-----END CERTIFICATE-----
)";
} // namespace

// These cases share the process-wide default SSL configuration. Qt Test runs the slots in the
// order they are declared, so the failing files are tried while the list is still untouched, and
// the one successful call comes last. A case placed after it would start with the extra authority
// already in the list.
class TrustedAuthoritiesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unreadableOrEmptyFilesAreSaidAndChangeNothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem");
        // Empty content stands for no file at all: the test below writes a file only when there is
        // something to put in it.
        QTest::newRow("missing") << QByteArray() << QStringLiteral("could not be read");
        QTest::newRow("no certificate")
            << QByteArray("not a certificate\n") << QStringLiteral("holds no certificate");
        // The BEGIN and END lines are right, but AAAA decodes to three zero bytes, which is no
        // certificate. The markers alone must not count as one.
        QTest::newRow("a broken one")
            << QByteArray("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")
            << QStringLiteral("holds no certificate");
    }
    void unreadableOrEmptyFilesAreSaidAndChangeNothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("authorities.pem"));
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }
        const QList<QSslCertificate> before =
            QSslConfiguration::defaultConfiguration().caCertificates();
        const QString said = trustAuthoritiesIn(path);
        QVERIFY2(said.contains(problem) && said.contains(path), qPrintable(said));
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates(), before);
    }

    // The authority is trusted along with the system's, not instead of them.
    void anAuthorityIsAddedToTheSystems() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("authorities.pem"));
        {
            // The inner block closes the file at its end, so the bytes are on disk before the path
            // is read.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kAuthority) > 0);
        }
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        QCOMPARE(trustAuthoritiesIn(path), QString());
        const QList<QSslCertificate> trusted =
            QSslConfiguration::defaultConfiguration().caCertificates();
        // On an empty list value(0) gives a null certificate instead of failing, hence the check
        // that follows.
        const QSslCertificate authority = QSslCertificate::fromData(kAuthority).value(0);
        QVERIFY(!authority.isNull());
        QVERIFY(trusted.contains(authority));
        // Exactly one more: none of the system's list was dropped and the authority did not go in
        // twice.
        QCOMPARE(trusted.size(), system.size() + 1);
    }
};

QTEST_GUILESS_MAIN(TrustedAuthoritiesTest)
#include "trusted_authorities_test.moc"
