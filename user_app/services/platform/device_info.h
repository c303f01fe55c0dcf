#pragma once

#include <QString>

// What the client knows of the machine it runs on.
struct DeviceInfo {
    QString operatingSystem; // for example "Windows 11" or "Debian GNU/Linux 12 (bookworm)"
    QString machineName;

    // Read from the system once, when registered.
    [[nodiscard]] static DeviceInfo fromSystem();

    // The registered description; empty until registered.
    [[nodiscard]] static const DeviceInfo& instance();
    static void setInstance(DeviceInfo info);
};
