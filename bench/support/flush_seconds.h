#pragma once

#include "services/platform/durable_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <optional>

// The seconds that writing what the system holds of `path` to the device takes: what a
// baseline's file (curl's) is given, so that it is compared on the device with the client's,
// which is saved only once its bytes are there.
inline std::optional<double> flushSeconds(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    if (DurableFile::flushToDevice(file))
        return std::nullopt;
    return double(clock.nsecsElapsed()) / 1e9;
}
