#include "platform/keychain_session_store.h"

#include "core/console.h"
#include "services/hub_transport.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

// The Credential Manager names an entry by its key alone, so the key carries the program's name
// (and the uninstaller forgets "Tarnel/session" when asked to).
const QString kEntry = QStringLiteral("Tarnel/session");
const QString kHub = QStringLiteral("hub");
const QString kInviteCode = QStringLiteral("inviteCode");
const QString kDisplayName = QStringLiteral("displayName");
const QString kToken = QStringLiteral("token");

// A job resumes its awaiter from a queued call; it is deleted from the event loop after that.
template <class Job> using JobPtr = std::unique_ptr<Job, HubTransport::DeleteLater>;

template <class Job> JobPtr<Job> newJob(const QString& service) {
    JobPtr<Job> job(new Job(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // a store or nothing, never a file
    job->setKey(kEntry);
    return job;
}

// Starts `job` and completes once it has finished, whatever the outcome, which the console
// tells as "[Store] <what>: done" or with the store's reason (never the data).
QCoro::Task<> run(QKeychain::Job& job, const char* what) {
    // Listening before the start: a job that fails at once reports before start() returns.
    QCoro::Task<QKeychain::Job*> finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
    const bool nothingThere = job.error() == QKeychain::EntryNotFound;
    consoleLine(QStringLiteral("[Store] %1: %2")
                    .arg(QLatin1StringView(what), job.error() == QKeychain::NoError
                                                      ? QStringLiteral("done")
                                                  : nothingThere ? QStringLiteral("nothing kept")
                                                                 : job.errorString()));
}

QString toText(const KeptSession& session) {
    QJsonObject record{{kHub, session.hub},
                       {kInviteCode, session.inviteCode},
                       {kDisplayName, session.displayName}};
    if (session.token)
        record.insert(kToken, *session.token);
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

// The session that `text` holds; none when it is not one that this client wrote.
std::optional<KeptSession> fromText(const QString& text) {
    const QJsonObject record = QJsonDocument::fromJson(text.toUtf8()).object();
    KeptSession session{.hub = record.value(kHub).toString(),
                        .inviteCode = record.value(kInviteCode).toString(),
                        .displayName = record.value(kDisplayName).toString()};
    if (session.hub.isEmpty() || session.inviteCode.isEmpty() || session.displayName.isEmpty())
        return std::nullopt;
    if (const QJsonValue token = record.value(kToken); token.isString())
        session.token = token.toString();
    return session;
}

} // namespace

KeychainSessionStore::KeychainSessionStore(QString service)
    : m_service(std::move(service)) {}

QCoro::Task<SessionStore::Reading> KeychainSessionStore::read() {
    const auto job = newJob<QKeychain::ReadPasswordJob>(m_service);
    co_await run(*job, "read");
    switch (job->error()) {
    case QKeychain::NoError:
        co_return Reading{.available = true, .session = fromText(job->textData())};
    case QKeychain::EntryNotFound:
        co_return Reading{.available = true};
    default: // no store on this computer, or it would not let the client in
        co_return Reading{};
    }
}

QCoro::Task<bool> KeychainSessionStore::keep(KeptSession session) {
    const auto job = newJob<QKeychain::WritePasswordJob>(m_service);
    job->setTextData(toText(session));
    co_await run(*job, "keep");
    co_return job->error() == QKeychain::NoError;
}

QCoro::Task<bool> KeychainSessionStore::forget() {
    const auto job = newJob<QKeychain::DeletePasswordJob>(m_service);
    co_await run(*job, "forget");
    co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}
