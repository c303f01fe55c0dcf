#include "services/result_download.h"

#include "services/hub_transport.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

constexpr int kHttpOk = 200;
// How much of the body the network layer holds before it stops reading from the socket: the
// download's memory stays this small whatever the result's size.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

const QString invalidName = QStringLiteral("Invalid file name from hub");

// The longest file name, in UTF-8 bytes, that the usual file systems take (Windows counts UTF-16
// units, never more than the UTF-8 bytes).
constexpr qsizetype kMaxNameBytes = 255;
// An extension longer than this is no extension worth keeping when a name is shortened.
constexpr qsizetype kMaxKeptExtensionBytes = 20;

qsizetype utf8Size(QStringView text) {
    return text.toUtf8().size();
}

// `head` + `tail` when that fits in a file name. Otherwise `head` is cut, at the end of a whole
// character, and followed by "~" and 8 hex digits of the hash of `whole`, so that two long names
// that differ only past the cut still end up apart.
QString fittedName(const QString& head, const QString& tail, const QString& whole) {
    if (utf8Size(head) + utf8Size(tail) <= kMaxNameBytes)
        return head + tail;
    const QString tag =
        QLatin1Char('~') +
        QString::fromLatin1(
            QCryptographicHash::hash(whole.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    qsizetype room = kMaxNameBytes - utf8Size(tail) - tag.size();
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, head);
    qsizetype cut = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0;
         next = characters.toNextBoundary()) {
        room -= utf8Size(QStringView(head).mid(cut, next - cut));
        if (room < 0)
            break;
        cut = next;
    }
    return head.left(cut) + tag + tail;
}

std::filesystem::path fsPath(const QString& path) {
    return QFileInfo(path).filesystemAbsoluteFilePath();
}

// The temporary file of one download: created when the answer turns out to be a 200, filled as
// the body arrives, renamed over the target by commit(). Removed when it was not committed.
class PartFile : public QObject {
public:
    PartFile(QNetworkReply* reply, QString path, ResultDownload::Progress progress)
        : m_reply(reply)
        , m_file(std::move(path))
        , m_progress(std::move(progress)) {
        connect(reply, &QNetworkReply::readyRead, this, &PartFile::take);
    }

    ~PartFile() override {
        if (m_created && !m_committed) {
            m_file.close();
            m_file.remove();
        }
    }

    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Saves what has arrived; the first time, only after the status said 200.
    void take() {
        if (m_stopped || !m_reply)
            return;
        if (!m_created) {
            const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid())
                return;
            if (status.toInt() != kHttpOk) {
                m_refusedStatus = status.toInt();
                return stop(); // the body of a refusal is not read
            }
            if (!create())
                return stop();
        }
        const QByteArray chunk = m_reply->readAll();
        if (m_file.write(chunk) != chunk.size()) {
            m_failure = m_file.errorString();
            return stop();
        }
        m_written += chunk.size();
        if (m_progress && !chunk.isEmpty())
            m_progress(m_written);
    }

    [[nodiscard]] qint64 written() const { return m_written; }
    // The status other than 200 that stopped the download; 0 while none did.
    [[nodiscard]] int refusedStatus() const { return m_refusedStatus; }
    // Why the file could not be written; empty while it could.
    [[nodiscard]] const QString& failure() const { return m_failure; }

    // Closes the file and renames it over `target`, replacing a file of that name.
    void commit(const QString& target) {
        if (!m_created && !create())
            throw FileError(writeFailure());
        m_file.close();
        if (m_file.error() != QFileDevice::NoError) {
            m_failure = m_file.errorString();
            throw FileError(writeFailure());
        }
        std::error_code error;
        std::filesystem::rename(fsPath(m_file.fileName()), fsPath(target), error);
        if (error)
            throw FileError(QStringLiteral("Could not save %1: %2")
                                .arg(QDir::toNativeSeparators(target),
                                     QString::fromLocal8Bit(error.message())));
        m_committed = true;
    }

    [[nodiscard]] QString writeFailure() const {
        return QStringLiteral("Could not write in %1: %2")
            .arg(QDir::toNativeSeparators(QFileInfo(m_file.fileName()).absolutePath()), m_failure);
    }

private:
    bool create() {
        // A leftover of an earlier download is replaced. It is removed first and the new one
        // made exclusively, so that a link planted under this name is not written through.
        if (QFileInfo(m_file.fileName()).isSymLink() || QFile::exists(m_file.fileName()))
            QFile::remove(m_file.fileName());
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            m_failure = m_file.errorString();
            return false;
        }
        m_created = true;
        return true;
    }

    // Ends the exchange. Queued: aborting finishes the reply at once, which would resume the
    // download, and end this object, inside this call.
    void stop() {
        m_stopped = true;
        QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    ResultDownload::Progress m_progress;
    qint64 m_written = 0;
    int m_refusedStatus = 0;
    QString m_failure;
    bool m_created = false;
    bool m_stopped = false;
    bool m_committed = false;
};

} // namespace

QString ResultDownload::savedName(const QString& hubName) {
    const qsizetype cut =
        std::max(hubName.lastIndexOf(QLatin1Char('/')), hubName.lastIndexOf(QLatin1Char('\\')));
    const QString name = hubName.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw DownloadError(invalidName);
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || QStringView(u"<>:\"|?*").contains(c))
            throw DownloadError(invalidName);

    // Windows opens a device for these names, whatever extension follows.
    QString stem = name.section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    static const QStringList devices = [] {
        QStringList list{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                         QStringLiteral("NUL")};
        for (int n = 1; n <= 9; ++n)
            list << QStringLiteral("COM%1").arg(n) << QStringLiteral("LPT%1").arg(n);
        return list;
    }();
    if (devices.contains(stem, Qt::CaseInsensitive))
        throw DownloadError(invalidName);

    // Too long to be saved as it is: shortened, keeping the extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool keepExtension =
        dot > 0 && utf8Size(QStringView(name).mid(dot)) <= kMaxKeptExtensionBytes;
    return keepExtension ? fittedName(name.left(dot), name.mid(dot), name)
                         : fittedName(name, QString(), name);
}

QByteArray ResultDownload::tokenSegment(const QString& token) {
    if (token.isEmpty() || token == QLatin1String(".") || token == QLatin1String(".."))
        throw DownloadError(QStringLiteral("Invalid download token from hub"));
    return QUrl::toPercentEncoding(token);
}

QString ResultDownload::partName(const QString& name) {
    return fittedName(QLatin1Char('.') + name, QStringLiteral(".part"), name);
}

QCoro::Task<QString> ResultDownload::toFolder(ApiService& api, QString token, QString hubName,
                                              QString folder, Progress progress) {
    const QString name = savedName(hubName);
    const QUrl url =
        api.urlFor(QStringLiteral("/api/pdf/download/") + QString::fromLatin1(tokenSegment(token)));
    const QString target = folder + QLatin1Char('/') + name;

    const HubTransport::ManagerPtr manager = HubTransport::newManager();
    QNetworkReply* reply = manager->get(HubTransport::newRequest(url, api.authorization()));
    reply->setReadBufferSize(kReadBufferBytes);
    PartFile part(reply, folder + QLatin1Char('/') + partName(name), std::move(progress));

    co_await reply;
    part.take(); // whatever arrived with the end of the answer
    if (!part.failure().isEmpty())
        throw FileError(part.writeFailure());
    // A refusal that stopped the download ends it with its status; otherwise the answer tells:
    // no answer, a redirect to another server, or a connection that broke in the body.
    const bool stopped =
        part.refusedStatus() != 0 && reply->error() == QNetworkReply::OperationCanceledError;
    const int status = stopped ? part.refusedStatus() : HubTransport::answerStatus(*reply);
    if (status != kHttpOk)
        throw DownloadError(QStringLiteral("Download failed (%1)").arg(status));
    if (reply->error() != QNetworkReply::NoError)
        throw NetworkError(reply->errorString(), reply->error());

    // The network layer fails a body cut short of its Content-Length; a result saved short would
    // be worse than none, so the count is held to it here as well.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool decoded = !reply->rawHeader(QByteArrayLiteral("Content-Encoding")).isEmpty();
    if (length.isValid() && !decoded && length.toLongLong() != part.written())
        throw NetworkError(QStringLiteral("The download of %1 broke off after %2 of %3 bytes.")
                               .arg(name)
                               .arg(part.written())
                               .arg(length.toLongLong()),
                           QNetworkReply::RemoteHostClosedError);
    part.commit(target);
    co_return target;
}
