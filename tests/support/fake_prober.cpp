/*
 * Supplies a hub search with callbacks that lead back to one test object. Each probe is logged,
 * waits if its address is held, and then answers from the table or throws a refusal. The callbacks
 * hold guarded pointers, so they can be called after the object is gone.
 */
#include "support/fake_prober.h"

#include "services/api_service.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <stdexcept>

namespace {

// Arguments are taken by value because the coroutine keeps using them after it suspends.
QCoro::Task<HealthAnswer> answerFrom(QPointer<FakeProber> prober, QString url,
                                     std::chrono::milliseconds limit) {
    if (!prober)
        throw NetworkError(QStringLiteral("Connection refused"), NetworkError::Reason::Refused);
    // Logged before any wait, so held probes already show up in `calls`.
    prober->calls.append({url, limit});
    if (prober->held.contains(url)) {
        prober->waiting = url;
        co_await qCoro(prober.data(), &FakeProber::released);
        // The prober may have been destroyed during the wait.
        if (!prober)
            throw NetworkError(QStringLiteral("Connection refused"), NetworkError::Reason::Refused);
        prober->waiting.reset();
    }
    // Looked up after the wait, so an answer changed while the probe was held takes effect.
    const auto answer = prober->answers.constFind(url);
    if (answer == prober->answers.constEnd())
        throw NetworkError(QStringLiteral("Connection refused"), NetworkError::Reason::Refused);
    co_return *answer;
}

} // namespace

void FakeProber::hubAt(const QString& url, bool initialized) {
    answers.insert(url, {.status = 200,
                         .body = initialized ? QByteArrayLiteral(R"({"hubInitialized":true})")
                                             : QByteArrayLiteral(R"({"hubInitialized":false})")});
}

void FakeProber::release() {
    // Cleared before the signal, so a probe started by a woken one does not wait again.
    held.clear();
    emit released();
    // The held probes wake through queued calls; they answer before release() returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

QStringList FakeProber::probedUrls() const {
    QStringList urls;
    for (const Call& call : calls)
        urls.append(call.url);
    return urls;
}

DiscoveryConfig FakeProber::config(const QStringList& candidates, bool scanSubnets) {
    const QPointer<FakeProber> self(this);
    return {.candidates = candidates,
            .scanSubnets = scanSubnets,
            .listInterfaces =
                [self] {
                    if (!self)
                        throw std::runtime_error("no interfaces");
                    // Failed listings count as well.
                    ++self->listings;
                    if (self->listingFails)
                        throw std::runtime_error("no interfaces");
                    return self->interfaces;
                },
            .probe =
                [self](QString url, std::chrono::milliseconds limit) {
                    return answerFrom(self, std::move(url), limit);
                }};
}

NetworkInterfaceInfo networkInterface(const QString& name, const QStringList& addresses) {
    NetworkInterfaceInfo info{.name = name};
    for (const QString& address : addresses)
        info.addresses.append(QHostAddress(address));
    return info;
}
