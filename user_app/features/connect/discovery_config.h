#pragma once

#include "services/health_probe.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

// One network interface of the computer and its addresses.
struct NetworkInterfaceInfo {
    QString name;
    QList<QHostAddress> addresses;
};

// Where the hub search looks and how it asks. The program uses standard(); tests put in their own
// candidates, interface list and prober, so that a search never leaves the machine.
struct DiscoveryConfig {
    // May throw: a failed listing ends the subnet scan.
    using InterfaceLister = std::function<QList<NetworkInterfaceInfo>()>;
    using Prober = std::function<QCoro::Task<HealthAnswer>(QString baseUrl,
                                                           std::chrono::milliseconds connectLimit)>;

    static constexpr std::chrono::milliseconds kCandidateLimit{2000};
    static constexpr std::chrono::milliseconds kScanLimit{300};
    static constexpr int kMaxHubs = 3;
    static constexpr int kHubPort = 8080;
    // The name a hub answers to on an office network unless its administrator renamed it.
    static inline const QString kHubHostName = QStringLiteral("tarnel-hub");
    static constexpr const char* kCandidatesVariable = "TARNEL_HUB_CANDIDATES";

    // Base URLs probed one after another, before any scan.
    QStringList candidates;
    // Whether the local /24 networks are scanned when no candidate answered.
    bool scanSubnets = true;
    InterfaceLister listInterfaces;
    Prober probe;

    // The hub's usual names and addresses, then the subnet scan, over the real network.
    [[nodiscard]] static DiscoveryConfig production();
    // production(), unless TARNEL_HUB_CANDIDATES lists base URLs (comma-separated): then exactly
    // those, in order, and no scan.
    [[nodiscard]] static DiscoveryConfig standard();
    [[nodiscard]] static QStringList productionCandidates();
    [[nodiscard]] static QStringList parseCandidates(const QString& list);
};

// The computer's interfaces with their addresses, loopback and link-local addresses left out.
[[nodiscard]] QList<NetworkInterfaceInfo> systemInterfaces();

// The base URLs of a subnet scan, in probing order: for each IPv4 address a.b.c.d that is not
// loopback, "http://a.b.c.{1..254}:8080", interface by interface, address by address.
[[nodiscard]] QStringList subnetScanUrls(const QList<NetworkInterfaceInfo>& interfaces);
