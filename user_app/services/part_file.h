#pragma once

#include "services/api_service.h"
#include "services/cancellation.h"
#include "services/hub_exchange.h"

#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <qcoro/qcorotask.h>

// The temporary file of one download from the hub: created beside its target when the answer
// turns out to be a 200, filled as the body arrives, and renamed over the target by commit(), the
// bytes on the device before the rename and the rename on it after. Removed when it was not
// committed, so that a download that fails or is cancelled leaves nothing behind. Temporary files
// of earlier downloads left untouched for ResultDownload::kLeftoverAge are removed from the folder
// before one is made there.
class PartFile final : public HubExchange::BodySink {
public:
    // Called with the number of body bytes saved so far, each time more arrived.
    using Progress = std::function<void(qint64 received)>;
    // How much of a refusal's body is kept for its words (refusal()).
    static constexpr qsizetype kMaxRefusalBytes = 16 * 1024;
    // Written bytes are sent on to the device in steps of this size as they come, so that the
    // flush before the rename does not wait for a whole large file.
    static constexpr qint64 kWriteBehind = qint64(8) << 20;

    // `readRefusal`: the body of an answer other than 200 is read, its first kMaxRefusalBytes
    // kept; else it is left unread.
    PartFile(QString path, Progress progress, bool readRefusal = false);
    ~PartFile() override;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // GET `url` with the bearer token and the stall limit of `api`, the body into this file.
    // Completes with the answer (its body in refusal() when it is no 200); throws as
    // HubExchange::answer() does.
    [[nodiscard]] QCoro::Task<HubExchange::Answer> receive(ApiService& api, QUrl url,
                                                           QPointer<Cancellation> cancellation);

    // Writes the file to the device, closes it and renames it over `target`, replacing a file of
    // that name; throws FileError when that fails.
    void commit(const QString& target);

    [[nodiscard]] const QByteArray& refusal() const { return m_refusal; }

    bool begin(int status) override;
    bool take(QByteArrayView bytes) override;
    [[nodiscard]] QString failure() const override;

private:
    bool create();

    QFile m_file;
    Progress m_progress;
    bool m_readRefusal;
    bool m_refused = false;
    QByteArray m_refusal;
    qint64 m_written = 0;
    qint64 m_started = 0; // what the device was asked to write, from the start
    QString m_failure;    // why the file could not be written
    bool m_created = false;
    bool m_committed = false;
};
