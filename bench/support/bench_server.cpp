/*
 * Runs the server as a child process, learns its port from the first line it prints, and then
 * steers it with POST requests sent through curl.
 */
#include "bench_server.h"

#include "curl.h"

BenchServer::BenchServer() {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(BENCH_SERVER_PATH), {});
    if (!m_process.waitForStarted(5000))
        return;
    // Output may arrive in pieces, so this waits for a whole line; a timeout or an exit ends the
    // loop.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (line.startsWith("port "))
        m_port = line.mid(5).toInt();
}

BenchServer::~BenchServer() {
    // It ends when its standard input closes.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    // After a kill this collects the ended child before m_process is destroyed.
    m_process.waitForFinished(5000);
}

QString BenchServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool BenchServer::setListedFiles(int count) {
    return runCurl({QStringLiteral("-X"), QStringLiteral("POST"),
                    baseUrl() + QStringLiteral("/bench/files?count=%1").arg(count)})
        .has_value();
}

bool BenchServer::setOpenedFile(qint64 size) {
    return runCurl({QStringLiteral("-X"), QStringLiteral("POST"),
                    baseUrl() + QStringLiteral("/bench/open?size=%1").arg(size)})
        .has_value();
}
