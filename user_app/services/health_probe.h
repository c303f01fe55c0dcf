#pragma once

#include "services/hub_transport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <qcoro/qcorotask.h>

// What a hub's health endpoint answered: the status and the whole body, undecoded.
struct HealthAnswer {
    int status = 0;
    QByteArray body;
};

// GET {baseUrl}/api/health on a connection of its own, without a proxy or a token. The connection
// must be open within `connectLimit`; once the request is on its way, the answer may take as long
// as it takes while bytes keep coming at least every `idleLimit`. Fails with NetworkError when no
// answer came, FormatError for an address that is not an http(s) URL with a host or an answer too
// large to read.
[[nodiscard]] QCoro::Task<HealthAnswer>
probeHealth(QString baseUrl, std::chrono::milliseconds connectLimit,
            std::chrono::milliseconds idleLimit = HubTransport::kIdleLimit);

// The answer's body as the hub's JSON object, read by the hub client's usual rules (UTF-8, one
// JSON object); fails with FormatError or TypeError otherwise. The status is not looked at.
[[nodiscard]] QJsonObject healthObject(const QByteArray& body);

// Whether the body is a JSON object whose `hubInitialized` is the JSON value true.
[[nodiscard]] bool reportsInitializedHub(const QJsonObject& health);

// How the search reads an answer: a hub is there only with status 200 and an initialized hub.
[[nodiscard]] bool answersAsHub(const HealthAnswer& answer);
