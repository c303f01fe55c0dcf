#include "services/trusted_authorities.h"

#include <QFile>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

QString trustAuthoritiesIn(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The trusted certificates in %1 could not be read: %2")
            .arg(path, file.errorString());
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (authorities.isEmpty())
        return QStringLiteral("%1 holds no certificate in PEM form").arg(path);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // A list of authorities of one's own replaces the system's, which are then no longer loaded
    // when needed: they go first.
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return {};
}

QString trustAuthoritiesFromEnvironment() {
    const QString path = qEnvironmentVariable("TARNEL_TRUSTED_CERTIFICATES");
    return path.isEmpty() ? QString() : trustAuthoritiesIn(path);
}
