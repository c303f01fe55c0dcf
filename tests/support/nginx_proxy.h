#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The distribution's nginx as a reverse proxy in front of a hub, on 127.0.0.1 with a port of its
// own, run from a folder of its own with a configuration it writes. With TLS it serves a
// certificate for 127.0.0.1 signed by a certificate authority made for it alone.
class NginxProxy {
public:
    struct Options {
        QString upstream;              // the hub's address, http://127.0.0.1:port
        bool tls = true;               // https, with the proxy's own authority
        qint64 maxBodyBytes = 1 << 20; // client_max_body_size: a larger body is refused with 413
        int keepAliveSeconds = 2;      // how long an idle client connection stays open
    };

    explicit NginxProxy(Options options);
    ~NginxProxy();
    NginxProxy(const NginxProxy&) = delete;
    NginxProxy& operator=(const NginxProxy&) = delete;

    // Starts nginx and waits until it listens; false (with output()) when it did not.
    [[nodiscard]] bool start();
    void stop();

    [[nodiscard]] QString baseUrl() const { return m_baseUrl; }
    // The PEM file of the authority that signed the proxy's certificate (with TLS).
    [[nodiscard]] QString authorityCertificate() const;
    // Everything nginx and the certificate tools printed so far.
    [[nodiscard]] QByteArray output();

private:
    bool makeCertificates();
    bool run(const QString& program, const QStringList& arguments);
    [[nodiscard]] QString path(const QString& name) const;
    bool writeConfiguration(quint16 port);

    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    QString m_baseUrl;
};
