#include "features/auth/token_check.h"

#include "services/api_service.h"
#include "services/hub_exchange.h"

#include <QCoroSignal>
#include <memory>

namespace {
constexpr int kOk = 200;
constexpr int kUnauthorized = 401;
const QString kRequestFailed = QStringLiteral("Request failed");
} // namespace

QCoro::Task<TokenCheck> checkToken(const ApiService& api, std::chrono::milliseconds limit) {
    using Verdict = TokenCheck::Verdict;
    try {
        // Deleted later: the coroutine resumes inside the exchange's own finished() signal.
        const std::unique_ptr<HubExchange, HubTransport::DeleteLater> running(
            new HubExchange({.method = "GET",
                             .url = api.urlFor(QStringLiteral("/api/files/my")),
                             .headers = api.headers(),
                             .idleLimit = limit}));
        running->start();
        if (!running->isFinished())
            co_await qCoro(running.get(), &HubExchange::finished);
        const HubExchange::Answer answer = running->answer();
        if (answer.status == kUnauthorized)
            co_return TokenCheck{.verdict = Verdict::refused};
        // Only the hub's own answer counts: a page of something else at that address does not.
        static_cast<void>(decodeAnswer(answer.status, answer.body, kRequestFailed));
        if (answer.status != kOk)
            co_return TokenCheck{.verdict = Verdict::failed, .failure = kRequestFailed};
        co_return TokenCheck{.verdict = Verdict::accepted};
    } catch (const NetworkError&) {
        co_return TokenCheck{.verdict = Verdict::unreachable};
    } catch (const std::exception& e) {
        co_return TokenCheck{.verdict = Verdict::failed, .failure = errorText(e)};
    }
}
