/*
 * Supplies what the hub search works with: the fixed base URLs, the computer's own interfaces and
 * the URLs of a subnet scan. standard() starts from production() and narrows it when the
 * environment variable is set. The interface lister and the prober travel as function members, so
 * whoever runs the search calls them through the config. What systemInterfaces() lists has the
 * shape that subnetScanUrls() turns into URLs.
 */
#include "features/connect/discovery_config.h"

#include <QNetworkInterface>

namespace {
// In a /24 network the last numbers 0 and 255 are the network and broadcast addresses, so neither
// can be a host.
constexpr int kFirstHost = 1;
constexpr int kLastHost = 254;
} // namespace

QStringList DiscoveryConfig::productionCandidates() {
    const QString port = QString::number(kHubPort);
    return {
        QStringLiteral("http://%1:%2").arg(kHubHostName, port),
        QStringLiteral("http://%1.local:%2").arg(kHubHostName, port),
        QStringLiteral("http://192.168.1.100:%1").arg(port),
        QStringLiteral("http://192.168.0.100:%1").arg(port),
        QStringLiteral("http://10.0.0.100:%1").arg(port),
        QStringLiteral("http://localhost:%1").arg(port),
    };
}

QStringList DiscoveryConfig::parseCandidates(const QString& list) {
    QStringList result;
    for (const QString& entry : list.split(QLatin1Char(','))) {
        QString url = entry.trimmed();
        // A base URL never ends in "/": paths are appended to it.
        while (url.endsWith(QLatin1Char('/')))
            url.chop(1);
        if (!url.isEmpty())
            result.append(url);
    }
    return result;
}

DiscoveryConfig DiscoveryConfig::production() {
    return {.candidates = productionCandidates(),
            .scanSubnets = true,
            .listInterfaces = systemInterfaces,
            .probe = [](QString url, std::chrono::milliseconds limit) {
                // The lambda lets the default idle limit apply; a bare function pointer would lose
                // default arguments and not fit Prober's two parameters.
                return probeHealth(std::move(url), limit);
            }};
}

DiscoveryConfig DiscoveryConfig::standard() {
    DiscoveryConfig config = production();
    // Being set is what counts: a value such as "," leaves no candidates, and the scan is still
    // off.
    if (qEnvironmentVariableIsSet(kCandidatesVariable)) {
        config.candidates = parseCandidates(qEnvironmentVariable(kCandidatesVariable));
        config.scanSubnets = false;
    }
    return config;
}

QList<NetworkInterfaceInfo> systemInterfaces() {
    QList<NetworkInterfaceInfo> result;
    for (const QNetworkInterface& networkInterface : QNetworkInterface::allInterfaces()) {
        NetworkInterfaceInfo info{.name = networkInterface.humanReadableName()};
        for (const QNetworkAddressEntry& entry : networkInterface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (!address.isLoopback() && !address.isLinkLocal())
                info.addresses.append(address);
        }
        result.append(info);
    }
    return result;
}

QStringList subnetScanUrls(const QList<NetworkInterfaceInfo>& interfaces) {
    QStringList urls;
    for (const NetworkInterfaceInfo& info : interfaces) {
        for (const QHostAddress& address : info.addresses) {
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
                continue;
            const quint32 ip = address.toIPv4Address();
            const QString prefix = QStringLiteral("http://%1.%2.%3.")
                                       .arg((ip >> 24) & 0xFF)
                                       .arg((ip >> 16) & 0xFF)
                                       .arg((ip >> 8) & 0xFF);
            for (int host = kFirstHost; host <= kLastHost; ++host)
                urls.append(prefix + QString::number(host) + QLatin1Char(':') +
                            QString::number(DiscoveryConfig::kHubPort));
        }
    }
    return urls;
}
