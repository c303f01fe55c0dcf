#pragma once

#include <QtGlobal>

// A process's memory figures, from /proc (Linux only): this process's own, or those of the
// process `pid`.
namespace ProcessMemory {
// A field of /proc/PID/status, such as "VmRSS:" or "VmHWM:", in KiB; -1 when it cannot be read.
[[nodiscard]] qint64 statusKiB(const char* field, qint64 pid = 0);
// Resets the peak resident size (VmHWM) to the current one; false when the kernel refuses.
[[nodiscard]] bool resetPeak(qint64 pid = 0);
} // namespace ProcessMemory
