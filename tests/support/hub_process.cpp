/*
 * Runs the development hub as a child process and sends it plain HTTP requests without ApiService.
 * start() launches the program and reads its output until the hub names its address; stop() asks
 * it to end, and the destructor goes through stop() as well. Output gathers in m_output, which
 * start() clears, and one sink shared by the whole test process receives it when a running hub is
 * stopped. The raw requests need no HubProcess, only a URL.
 */
#include "support/hub_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <optional>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {
// A static inside the function is built on first use, so the sink can be set whatever the order in
// which other static objects are initialised.
HubProcess::OutputSink& outputSink() {
    static HubProcess::OutputSink sink;
    return sink;
}
} // namespace

void HubProcess::setOutputSink(OutputSink sink) {
    outputSink() = std::move(sink);
}

HubProcess::HubProcess(QString dataDir, QStringList extraArguments)
    : m_dataDir(std::move(dataDir))
    , m_extraArguments(std::move(extraArguments)) {
    m_process.setProgram(QStringLiteral(TARNEL_DEVHUB_PROGRAM));
    // With both channels merged, the listening line is found whether the hub prints it to standard
    // output or standard error.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
    // A test that crashes takes its hub with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
}

HubProcess::~HubProcess() {
    // A hub that did not end cleanly says why: a crash, or a sanitized build's report.
    if (!stop())
        qWarning().noquote() << "The development hub did not end cleanly:\n" + output();
}

bool HubProcess::start() {
    m_output.clear();
    m_baseUrl.clear();
    // Port 0 lets the system pick a free port, so hubs can run side by side; the real port is
    // known only from the line that start() waits for.
    m_process.setArguments(QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                       QStringLiteral("--data"), m_dataDir} +
                           m_extraArguments);
    m_process.start();
    if (!m_process.waitForStarted(10'000))
        return false;
    static const QRegularExpression listening(
        QStringLiteral("^Listening on (http://127\\.0\\.0\\.1:\\d+)$"),
        QRegularExpression::MultilineOption);
    // The first start seeds the demo office, which hashes a few passwords.
    const QDeadlineTimer deadline(60'000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        // Waits at most a second at a time, and never past the deadline: with 300 ms left it waits
        // 300 ms. Output is gathered after each wait, so output() can explain a failed start.
        m_process.waitForReadyRead(
            static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
        m_output += m_process.readAll();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_baseUrl = match.captured(1);
            return true;
        }
    }
    // After a timeout the process may still be running; stop() or the destructor ends it.
    return false;
}

bool HubProcess::stop() {
    // Nothing to stop counts as clean, so the destructor does not warn after an earlier stop(),
    // and the sink does not get the same output twice.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    // Client connections close once their managers are gone; the hub then has none to wait for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_process.terminate();
    // Generous: on a loaded two-core machine the hub's threads can take a while to wind down.
    bool clean = false;
    if (m_process.waitForFinished(60'000)) {
        // A hub killed by a signal has CrashExit as its status, so both the status and the exit
        // code are needed. One that had to be killed below stays unclean.
        clean = m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    } else {
        m_process.kill();
        m_process.waitForFinished(5'000);
    }
    // The hub's last words, such as a report printed on exit, must be read before the sink sees
    // the output.
    m_output += m_process.readAll();
    if (outputSink())
        outputSink()(m_output);
    return clean;
}

QByteArray HubProcess::output() {
    m_output += m_process.readAll();
    return m_output;
}

RawAnswer rawRequest(const RawRequest& request) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy); // loopback only, whatever the environment says
    QNetworkRequest out{QUrl(request.url)};
    if (!request.authorization.isEmpty())
        out.setRawHeader("Authorization", request.authorization);
    if (!request.body.isEmpty())
        out.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    QNetworkReply* reply = manager.sendCustomRequest(out, request.method, request.body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // finished also comes after an error, so a refused connection ends the wait too; with no HTTP
    // answer the status is then 0.
    loop.exec();
    RawAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     reply->readAll(), reply->rawHeader("Content-Length")};
    reply->deleteLater();
    return answer;
}

// The header is set even for an empty token, as "Bearer " alone; a request without one goes
// through rawRequest.
RawAnswer rawGet(const QString& url, const QString& token) {
    return rawRequest({"GET", url, "Bearer " + token.toUtf8()});
}

RawAnswer rawPost(const QString& url, const QString& token, const QByteArray& body) {
    return rawRequest({"POST", url, "Bearer " + token.toUtf8(), body});
}

bool copyFolder(const QString& from, const QString& to) {
    const QDir source(from);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    if (!QDir().mkpath(to))
        return false;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(source.relativeFilePath(path));
        // A folder comes before its contents, so the target's parent exists when a file is copied.
        // QFile::copy does not overwrite, so a file already at the target fails the copy, and what
        // was copied before stays.
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}
