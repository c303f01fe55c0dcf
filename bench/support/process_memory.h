#pragma once

#include <QtGlobal>

// A process's memory figures, from /proc (Linux only). A pid of 0 is this process.
namespace ProcessMemory {
// A field of /proc/PID/status, such as "VmRSS:" or "VmHWM:", in KiB; -1 when it cannot be read.
[[nodiscard]] qint64 statusKiB(const char* field, qint64 pid = 0);
// Resets the peak resident size (VmHWM) to the current one; false when the kernel refuses.
[[nodiscard]] bool resetPeak(qint64 pid = 0);
} // namespace ProcessMemory
