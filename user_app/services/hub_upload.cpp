/*
 * Runs one POST on a thread that lives as long as the call. The exchange is built on the calling
 * thread, moved to the worker and started there; its signals come back as queued events through
 * the relay, which resumes the coroutine.
 */
#include "services/hub_upload.h"

#include "services/hub_exchange.h"
#include "services/thread_notice.h"

#include <QCoroSignal>
#include <QThread>

namespace HubUpload {

namespace {

// A thread with `exchange` on it; ending it deletes the exchange on its own thread first.
class Worker {
public:
    explicit Worker(HubExchange* exchange)
        : m_exchange(exchange) {
        m_exchange->moveToThread(&m_thread);
        m_thread.start();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() {
        // Blocks until the delete has run, which needs the thread's event loop, so quit() must
        // come after. Called from m_thread itself, this would deadlock.
        QMetaObject::invokeMethod(
            m_exchange, [exchange = m_exchange] { delete exchange; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    HubExchange* m_exchange;
};

} // namespace

QCoro::Task<Answer> post(QUrl url, HubTransport::Headers headers,
                         std::unique_ptr<MultipartBody> body, Progress progress,
                         std::chrono::milliseconds stallLimit) {
    auto* exchange = new HubExchange({.method = "POST",
                                      .url = std::move(url),
                                      .headers = std::move(headers),
                                      .body = std::move(body),
                                      .stallLimit = stallLimit});
    ThreadNotice relay; // the exchange's signals reach the awaiting coroutine through it
    QObject::connect(exchange, &HubExchange::progressed, &relay,
                     [progress = std::move(progress)](qint64 sent, qint64 total) {
                         if (progress)
                             progress(sent, total);
                     });
    QObject::connect(exchange, &HubExchange::finished, &relay, &ThreadNotice::done);
    // Declared after the relay so that it is destroyed first: the exchange is gone before the
    // object it signals.
    const Worker worker(exchange);
    QMetaObject::invokeMethod(exchange, &HubExchange::start, Qt::QueuedConnection);
    // No finish is missed: done is only delivered by this thread's event loop, after the coroutine
    // suspends.
    co_await qCoro(&relay, &ThreadNotice::done);
    // Read before the worker's destructor deletes the exchange, even when answer() throws.
    co_return exchange->answer();
}

} // namespace HubUpload
