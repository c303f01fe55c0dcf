#include "services/result_download.h"

#include "services/hub_exchange.h"
#include "services/platform/durable_file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <memory>
#include <system_error>

namespace {

constexpr int kHttpOk = 200;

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

// Removes from `folder` the temporary files of downloads that ended without removing theirs.
void removeLeftovers(const QString& folder) {
    const QDateTime cutOff = QDateTime::currentDateTimeUtc().addSecs(
        -std::chrono::seconds(ResultDownload::kLeftoverAge).count());
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
        if (ResultDownload::isPartName(entry.fileName()) &&
            entry.fileTime(QFileDevice::FileModificationTime).toUTC() < cutOff)
            QFile::remove(entry.filePath());
}

// The temporary file of one download: created when the answer turns out to be a 200, filled as
// the body arrives, renamed over the target by commit(). Removed when it was not committed.
class PartFile final : public HubExchange::BodySink {
public:
    static constexpr qint64 kWriteBehind = qint64(8) << 20;

    PartFile(QString path, ResultDownload::Progress progress)
        : m_file(std::move(path))
        , m_progress(std::move(progress)) {}

    ~PartFile() override {
        if (m_created && !m_committed) {
            m_file.close();
            m_file.remove();
        }
    }

    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // The body of a refusal is not read. A file that cannot be made fails the download at the
    // first bytes, or at commit().
    bool begin(int status) override {
        if (status != kHttpOk)
            return false;
        create();
        return true;
    }

    bool take(QByteArrayView bytes) override {
        if (!m_created)
            return false;
        if (m_file.write(bytes.data(), bytes.size()) != bytes.size()) {
            m_failure = m_file.errorString();
            return false;
        }
        m_written += bytes.size();
        // The device starts on what is written as the rest arrives, rather than all at the end.
        if (m_written - m_started >= kWriteBehind) {
            DurableFile::startWriting(m_file, m_started, m_written - m_started);
            m_started = m_written;
        }
        if (m_progress)
            m_progress(m_written);
        return true;
    }

    [[nodiscard]] QString failure() const override {
        return QStringLiteral("Could not write in %1: %2")
            .arg(QDir::toNativeSeparators(QFileInfo(m_file.fileName()).absolutePath()), m_failure);
    }

    // Writes the file to the device, closes it and renames it over `target`, replacing a file of
    // that name.
    void commit(const QString& target) {
        if (!m_created && !create())
            throw FileError(failure());
        const std::error_code flushed = DurableFile::flushToDevice(m_file);
        m_file.close();
        if (m_file.error() != QFileDevice::NoError) {
            m_failure = m_file.errorString();
            throw FileError(failure());
        }
        if (const std::error_code error =
                flushed ? flushed : DurableFile::replaceDurably(m_file.fileName(), target))
            throw FileError(QStringLiteral("Could not save %1: %2")
                                .arg(QDir::toNativeSeparators(target),
                                     QString::fromLocal8Bit(error.message())));
        m_committed = true;
    }

private:
    bool create() {
        removeLeftovers(QFileInfo(m_file.fileName()).path());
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

    QFile m_file;
    ResultDownload::Progress m_progress;
    qint64 m_written = 0;
    qint64 m_started = 0; // what the device was asked to write, from the start
    QString m_failure;    // why the file could not be written
    bool m_created = false;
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
    const QString tag =
        QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    return fittedName(QLatin1Char('.') + name, QStringLiteral(".tarnel-") + tag + ".part", name);
}

bool ResultDownload::isPartName(const QString& fileName) {
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.tarnel-[0-9a-f]{8}\\.part$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return ours.match(fileName).hasMatch();
}

QCoro::Task<QString> ResultDownload::toFolder(ApiService& api, QString token, QString hubName,
                                              QString folder, Progress progress) {
    const QString name = savedName(hubName);
    const QUrl url =
        api.urlFor(QStringLiteral("/api/pdf/download/") + QString::fromLatin1(tokenSegment(token)));
    const QString target = folder + QLatin1Char('/') + name;

    // The body goes to the file as it arrives; a body cut short, or shorter than its length, ends
    // the exchange without an answer.
    PartFile part(folder + QLatin1Char('/') + partName(name), std::move(progress));
    HubExchange::Request request{.method = "GET",
                                 .url = url,
                                 .headers = api.authorization(),
                                 .stallLimit = api.stallLimit(),
                                 .sink = &part};
    const HubExchange::Answer answer = co_await HubExchange::run(std::move(request));
    if (answer.status != kHttpOk)
        throw DownloadError(QStringLiteral("Download failed (%1)").arg(answer.status));
    part.commit(target);
    co_return target;
}
