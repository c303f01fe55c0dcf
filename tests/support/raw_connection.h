#pragma once

#include "support/hub_process.h"

#include <QByteArray>
#include <QTcpSocket>
#include <QUrl>

// One HTTP connection to a loopback hub driven by hand, for requests that a client library does
// not send: a body cut off half way, a chunked body, bytes sent in steps.
class RawConnection {
public:
    // Connects to the host and port of `baseUrl`; false when it could not.
    [[nodiscard]] bool open(const QUrl& baseUrl);
    [[nodiscard]] bool send(const QByteArray& bytes);
    // Reads one whole answer (status and body); status 0 when none came.
    [[nodiscard]] RawAnswer answer();
    void close();

private:
    QTcpSocket m_socket;
};

// A multipart/form-data body of `parts` (field name, file name, content) under `boundary`.
struct FormPart {
    QByteArray field = "files";
    QByteArray filename;
    QByteArray content;
};
[[nodiscard]] QByteArray multipartBody(const QByteArray& boundary, const QList<FormPart>& parts);
// The head of a POST to `path` with these headers (each ending in CR LF) and a body to follow.
[[nodiscard]] QByteArray postHead(const QByteArray& path, const QByteArray& token,
                                  const QByteArray& headers);
