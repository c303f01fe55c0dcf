#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <exception>

// What a hub call can fail with, and how an answer becomes a call's result. Every failure of a
// hub call derives from HubError; what() is the text form that screens show.
class HubError : public std::exception {
public:
    explicit HubError(QString text)
        : m_text(std::move(text))
        , m_utf8(m_text.toUtf8()) {}
    [[nodiscard]] const char* what() const noexcept override { return m_utf8.constData(); }
    [[nodiscard]] const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
    QByteArray m_utf8;
};

// The hub answered with status 400 or above: with a JSON object, whose `error` is the text; or
// with a body that is not one (a page of a server in front of the hub), worded by the status.
class ApiException : public HubError {
public:
    explicit ApiException(const QString& message)
        : HubError(message) {}
    [[nodiscard]] const QString& message() const noexcept { return text(); }
};

// No answer arrived: the connection failed or broke, or a server in front of the hub answered
// for it that the hub did not. reason() says how; hubUnreachable() is true when the hub could not
// be reached at all (connection refused, host unreachable, name not found, nothing in time, the
// hub down behind such a server).
class NetworkError : public HubError {
public:
    // How an exchange with the hub ended without an answer.
    enum class Reason {
        Refused,          // nothing took the connection at the hub's address
        HostNotFound,     // the hub's name is not known, or no hub was chosen
        Unreachable,      // the system found no way to the hub
        BehindServer,     // a server in front of the hub says that the hub is not answering
        Timeout,          // the connection did not open in time, or the hub fell silent
        Closed,           // the connection ended before the answer did
        Tls,              // the encrypted connection could not be set up
        RedirectRefused,  // the hub sent the request to another server
        TooManyRedirects, // the hub sent the request on more often than is followed
        Protocol,         // the answer is not HTTP, or the address's scheme is not one
        Unknown,          // any other failure that the system reports
    };

    NetworkError(const QString& text, Reason reason)
        : HubError(text)
        , m_reason(reason) {}
    // A server in front of the hub at `host` (a reverse proxy) answered 502, 503 or 504 with a
    // page of its own: the hub behind it is down or too slow.
    [[nodiscard]] static NetworkError behindServer(const QString& host);
    [[nodiscard]] Reason reason() const noexcept { return m_reason; }
    [[nodiscard]] bool hubUnreachable() const noexcept;

private:
    Reason m_reason;
};

// The answer body is not UTF-8, not JSON, or empty; or a URL could not be parsed.
class FormatError : public HubError {
public:
    using HubError::HubError;
};

// The answer is JSON of the wrong shape (not an object, or an `error` that is not text).
class TypeError : public HubError {
public:
    using HubError::HubError;
};

// A local file chosen for an upload could not be opened or read.
class FileError : public HubError {
public:
    using HubError::HubError;
};

// The one who started the exchange stopped it (Cancellation).
class CancelledError : public HubError {
public:
    using HubError::HubError;
};

// The text a screen shows for a caught failure: its text form with every "Exception: " removed.
[[nodiscard]] QString errorText(const std::exception& error);

// Where an answer came from, for the words of an error status whose body is not a JSON object.
struct AnswerSource {
    QString host;      // of the hub address that the call went to
    QByteArray reason; // the status line's reason phrase; empty: the status's standard one
};

// Turns a finished answer into the call's result, as every hub call does. Below 400 the body must
// be a UTF-8 JSON object. From 400 on, a JSON object raises ApiException with its `error` or
// `fallback`; any other body (a page of a server in front of the hub, or none) raises a failure
// worded by the status, which is never lost: 413 the file's size, 502 to 504 a NetworkError of
// `source`'s host that counts as an unreachable hub, 401, 403, 404, 405 and the other 5xx
// `fallback`, and any other "The hub answered <status> <reason>".
[[nodiscard]] QJsonObject decodeAnswer(int status, const QByteArray& body, const QString& fallback,
                                       const AnswerSource& source = {});

// The failure of an answer below 400 whose body is not JSON: worded by whether its text is
// UTF-8 at all, as decodeAnswer words it.
[[nodiscard]] FormatError malformedAnswer(bool validUtf8);

// Reads the entries of a long list of an answer a slice at a time, into what its caller keeps
// of them. How many entries the list holds is known only once it has all arrived.
class ListReader {
public:
    virtual ~ListReader() = default;
    // Before the first slice of a list. It comes again when the answer holds another list under
    // the same key, which replaces this one, or when the list is read whole after all: what the
    // slices before gave is dropped.
    virtual void begin() = 0;
    // The entries of one slice, the first of them the list's entry `first`. Called on several
    // threads at once, each time for another slice, in any order.
    virtual void read(qsizetype first, QJsonArray entries) = 0;
    // After the last slice was read: the list held `entries` entries.
    virtual void end(qsizetype entries) = 0;
    // After begin(), at most once, before the slices are all read: a guess at how many entries
    // the list holds, from the answer's announced size, so that room for them can be made at
    // once rather than as they come. Only a guess: the list may hold more or fewer.
    virtual void expect(qsizetype entries) { (void)entries; }
    // In place of read(), on the same terms: the slice's text as it arrived, "[" and its
    // `entries` entries and "]", for a reader that can read it faster than a JSON document
    // holds it. False when it cannot; read() then gets the slice as a document.
    virtual bool readText(qsizetype first, qsizetype entries, QByteArrayView text) {
        (void)first;
        (void)entries;
        (void)text;
        return false;
    }
};

// decodeAnswer, with the same result and the same failures, for an answer whose `key` may hold a
// list: when it holds one, its entries go to `reader`, and the answer returned holds an empty
// list there. The answer is read whole; a long list is read as it arrives by ListAnswerSink.
[[nodiscard]] QJsonObject decodeListAnswer(int status, const QByteArray& body,
                                           const QString& fallback, const AnswerSource& source,
                                           const QString& key, ListReader& reader);
