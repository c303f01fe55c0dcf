/*
 * Reads and resets the kernel's memory counters through text files under /proc, opened afresh on
 * each call.
 */
#include "process_memory.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace {

QString procFile(qint64 pid, const char* name) {
    const QString process = pid ? QString::number(pid) : QStringLiteral("self");
    return QStringLiteral("/proc/%1/%2").arg(process, QLatin1String(name));
}

} // namespace

qint64 ProcessMemory::statusKiB(const char* field, qint64 pid) {
    QFile status(procFile(pid, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // From "VmRSS:   1234 kB" the field name is cut off, then the blanks, and the first word left,
    // 1234, is the figure.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

bool ProcessMemory::resetPeak(qint64 pid) {
    QFile clearRefs(procFile(pid, "clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}
