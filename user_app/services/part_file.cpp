#include "services/part_file.h"

#include "services/platform/durable_file.h"
#include "services/result_download.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <system_error>

namespace {

constexpr int kHttpOk = 200;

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

} // namespace

PartFile::PartFile(QString path, Progress progress, bool readRefusal)
    : m_file(std::move(path))
    , m_progress(std::move(progress))
    , m_readRefusal(readRefusal) {}

PartFile::~PartFile() {
    if (m_created && !m_committed) {
        m_file.close();
        m_file.remove();
    }
}

QCoro::Task<HubExchange::Answer> PartFile::receive(ApiService& api, QUrl url,
                                                   QPointer<Cancellation> cancellation) {
    // A body cut short, or shorter than its length, ends the exchange without an answer.
    HubExchange::Request request{.method = "GET",
                                 .url = std::move(url),
                                 .headers = api.authorization(),
                                 .stallLimit = api.stallLimit(),
                                 .sink = this,
                                 .cancellation = std::move(cancellation)};
    co_return co_await HubExchange::run(std::move(request));
}

// A file that cannot be made fails the download at the first bytes, or at commit().
bool PartFile::begin(int status) {
    if (status != kHttpOk) {
        m_refused = true;
        return m_readRefusal;
    }
    create();
    return true;
}

bool PartFile::take(QByteArrayView bytes) {
    if (m_refused) {
        m_refusal.append(bytes.first(std::min(bytes.size(), kMaxRefusalBytes - m_refusal.size())));
        return true;
    }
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

QString PartFile::failure() const {
    return QStringLiteral("Could not write in %1: %2")
        .arg(QDir::toNativeSeparators(QFileInfo(m_file.fileName()).absolutePath()), m_failure);
}

void PartFile::commit(const QString& target) {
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
        throw FileError(
            QStringLiteral("Could not save %1: %2")
                .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(error.message())));
    m_committed = true;
}

bool PartFile::create() {
    removeLeftovers(QFileInfo(m_file.fileName()).path());
    // A leftover of an earlier download is replaced. It is removed first and the new one made
    // exclusively, so that a link planted under this name is not written through.
    if (QFileInfo(m_file.fileName()).isSymLink() || QFile::exists(m_file.fileName()))
        QFile::remove(m_file.fileName());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        m_failure = m_file.errorString();
        return false;
    }
    m_created = true;
    return true;
}
