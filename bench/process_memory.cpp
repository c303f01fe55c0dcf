/*
 * Reads one figure of the process's memory from /proc and resets its peak counter there.
 */
#include "process_memory.h"

#include <QByteArray>
#include <QFile>

qint64 ProcessMemory::statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // "VmRSS:   5120 kB" loses the field name, is trimmed to "5120 kB" and gives 5120.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

bool ProcessMemory::resetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}
