/*
 * Keeps one process-wide machine description in a function-local static; readers share it by
 * reference, and setInstance() overwrites it in place.
 */
#include "services/platform/device_info.h"

#include <QSysInfo>

namespace {
DeviceInfo& registered() {
    static DeviceInfo info;
    return info;
}
} // namespace

DeviceInfo DeviceInfo::fromSystem() {
    return {.operatingSystem = QSysInfo::prettyProductName(),
            .machineName = QSysInfo::machineHostName()};
}

const DeviceInfo& DeviceInfo::instance() {
    return registered();
}

void DeviceInfo::setInstance(DeviceInfo info) {
    registered() = std::move(info);
}
