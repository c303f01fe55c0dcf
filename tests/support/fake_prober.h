#pragma once

#include "features/connect/discovery_config.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// Stands in for the network during a hub search: probes answer from a table (an address not in
// it refuses the connection), interfaces come from a list, and nothing leaves the process. A probe
// of a held address waits until release().
class FakeProber : public QObject {
    Q_OBJECT

public:
    struct Call {
        QString url;
        std::chrono::milliseconds limit;
    };

    QHash<QString, HealthAnswer> answers;
    QSet<QString> held;
    QList<NetworkInterfaceInfo> interfaces;
    bool listingFails = false;

    QList<Call> calls;
    int listings = 0;
    // The held address that a probe waits at now.
    std::optional<QString> waiting;

    // `url` answers 200 with the given `hubInitialized`.
    void hubAt(const QString& url, bool initialized = true);
    // Lets the held probes answer, before it returns.
    void release();

    [[nodiscard]] QStringList probedUrls() const;
    [[nodiscard]] DiscoveryConfig config(const QStringList& candidates, bool scanSubnets);

signals:
    void released();
};

// One interface named `name` with the given addresses.
[[nodiscard]] NetworkInterfaceInfo networkInterface(const QString& name,
                                                    const QStringList& addresses);
