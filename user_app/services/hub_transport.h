#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <chrono>

// What every exchange with the hub shares (calls, uploads, the health probe and downloads, all
// through HubExchange): its headers, its limits, its words for an answer refused for its size,
// and how the objects that a coroutine resumes from are let go.
namespace HubTransport {

using Header = QPair<QByteArray, QByteArray>;
using Headers = QList<Header>;

// What a request whose answer is read as JSON says that it takes.
inline const Header kAcceptJson{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")};

// Redirects a request follows at most (each to the same scheme, host and port).
inline constexpr int kMaxRedirects = 5;

// The most that an answer read whole may weigh: a larger one is refused as it arrives.
inline constexpr qint64 kMaxAnswerBytes = qint64(64) << 20;
// How long a request may go without receiving a byte before it ends as a network error.
inline constexpr std::chrono::milliseconds kIdleLimit = std::chrono::seconds(30);
// How long an upload or a download may move no byte, sent or received, before it ends as a
// network error.
inline constexpr std::chrono::milliseconds kStallLimit = std::chrono::seconds(60);
// The text of an answer refused for its size.
inline constexpr char kInvalidResponse[] = "Invalid response from server";

// Deletes from the event loop: QCoro resumes the awaiting coroutine inside the exchange's
// finished() signal, so the exchange must outlive that stack frame.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace HubTransport
