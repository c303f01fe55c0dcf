/*
 * Runs nginx as a child process in front of an upstream, from a temporary folder that holds its
 * configuration and certificates. start() makes the certificates when TLS is on, then for each
 * attempt picks a port, writes the configuration for it and watches the output for the line that
 * shows nginx is ready. Only then is the base URL set, so read it after start() has returned true.
 * The text gathered in m_output also decides whether a failed attempt is worth another port.
 */
#include "support/nginx_proxy.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {
// A port that nothing listens on now. Another program may take it before nginx does: start()
// then tries the next one.
quint16 freePort() {
    // Port 0 lets the system choose. The probe closes when it goes out of scope, which frees the
    // port for nginx; a result of 0 means that listening failed.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
} // namespace

NginxProxy::NginxProxy(Options options)
    : m_options(std::move(options)) {
    // nginx logs to stderr, while readAll() reads standard output: without merging, start() would
    // never see the ready line.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
    // A test that crashes takes its proxy with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
}

NginxProxy::~NginxProxy() {
    stop();
}

QString NginxProxy::path(const QString& name) const {
    return m_dir.filePath(name);
}

QString NginxProxy::authorityCertificate() const {
    return path(QStringLiteral("authority.pem"));
}

QByteArray NginxProxy::output() {
    m_output += m_process.readAll();
    return m_output;
}

// A tool that does not start, runs over 60 seconds, crashes or exits with a code other than 0
// gives false; what it printed is kept either way.
bool NginxProxy::run(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    const bool ran = tool.waitForFinished(60'000) && tool.exitStatus() == QProcess::NormalExit &&
                     tool.exitCode() == 0;
    m_output += tool.readAll();
    return ran;
}

bool NginxProxy::makeCertificates() {
    const QString openssl = QStringLiteral("openssl");
    QFile extensions(path(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n") < 0)
        return false;
    // openssl reads this file by name from its own process, so the buffered text has to be written
    // out first.
    extensions.close();
    // The order matters: the third command signs the server's request with the authority's key,
    // and a failure skips the rest.
    return run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                         "/CN=Tarnel test authority", "-keyout", path("authority.key"), "-out",
                         authorityCertificate()}) &&
           run(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                         "-keyout", path("server.key"), "-out", path("server.csr")}) &&
           run(openssl, {"x509", "-req", "-days", "2", "-in", path("server.csr"), "-CA",
                         authorityCertificate(), "-CAkey", path("authority.key"), "-CAcreateserial",
                         "-extfile", extensions.fileName(), "-out", path("server.pem")});
}

// In the main text the first arg() call fills %1 to %5 in one pass; each later call fills the
// lowest marker left, so size, timeout and upstream must stay in that order. The defaults give
// 1048576 and 2s.
bool NginxProxy::writeConfiguration(quint16 port) {
    const QString listen = QStringLiteral("127.0.0.1:%1%2")
                               .arg(port)
                               .arg(m_options.tls ? QStringLiteral(" ssl") : QString());
    const QString tls = m_options.tls ? QStringLiteral("    ssl_certificate %1;\n"
                                                       "    ssl_certificate_key %2;\n")
                                            .arg(path("server.pem"), path("server.key"))
                                      : QString();
    // One process in the foreground, everything it writes inside the folder.
    const QString text =
        QStringLiteral("daemon off;\n"
                       "master_process off;\n"
                       "error_log stderr notice;\n"
                       "pid %1;\n"
                       "events { worker_connections 256; }\n"
                       "http {\n"
                       "  access_log off;\n"
                       "  client_body_temp_path %2;\n"
                       "  proxy_temp_path %3;\n"
                       "  fastcgi_temp_path %3; uwsgi_temp_path %3; scgi_temp_path %3;\n"
                       "  server {\n"
                       "    listen %4;\n"
                       "%5"
                       "    client_max_body_size %6;\n"
                       "    keepalive_timeout %7s;\n"
                       "    location / {\n"
                       "      proxy_pass %8;\n"
                       "      proxy_http_version 1.1;\n"
                       "      proxy_set_header Connection \"\";\n"
                       "      proxy_request_buffering off;\n"
                       "    }\n"
                       "  }\n"
                       "}\n")
            .arg(path("nginx.pid"), path("body"), path("proxy"), listen, tls)
            .arg(m_options.maxBodyBytes)
            .arg(m_options.keepAliveSeconds)
            .arg(m_options.upstream);
    QFile file(path(QStringLiteral("nginx.conf")));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size() && file.flush();
}

bool NginxProxy::start() {
    if (!m_dir.isValid() || (m_options.tls && !makeCertificates()))
        return false;
    QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    // /usr/sbin is often missing from an ordinary user's PATH.
    if (nginx.isEmpty())
        nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {"/usr/sbin"});
    if (nginx.isEmpty()) {
        m_output += "nginx is not installed\n";
        return false;
    }
    // nginx says which version it is once its sockets listen.
    static const QRegularExpression ready(QStringLiteral("\\[notice\\].*: nginx/"));
    for (int attempt = 0; attempt < 5; ++attempt) {
        const quint16 port = freePort();
        if (port == 0 || !writeConfiguration(port))
            return false;
        // Text from an earlier run must not count: an old ready line would end the wait at once.
        m_output.clear();
        m_process.start(nginx, {"-p", m_dir.path(), "-c", path("nginx.conf")});
        if (!m_process.waitForStarted(10'000))
            return false;
        const QDeadlineTimer deadline(30'000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running &&
               !ready.match(QString::fromUtf8(output())).hasMatch())
            m_process.waitForReadyRead(1000);
        if (m_process.state() == QProcess::Running &&
            ready.match(QString::fromUtf8(output())).hasMatch()) {
            m_baseUrl =
                QStringLiteral("%1://127.0.0.1:%2").arg(m_options.tls ? "https" : "http").arg(port);
            return true;
        }
        m_process.waitForFinished(10'000);
        // Only a port that is already taken is worth another try, up to five in all; other
        // failures would most likely repeat.
        if (!output().contains("Address already in use"))
            return false;
    }
    return false;
}

void NginxProxy::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10'000))
        m_process.kill();
    // Returns at once if the process has already ended; after kill() it waits for the end.
    m_process.waitForFinished(10'000);
}
