#pragma once

#include <QtGlobal>

// The process's own memory figures, from /proc/self (Linux only).
namespace ProcessMemory {
// A field of /proc/self/status, such as "VmRSS:" or "VmHWM:", in KiB; -1 when it cannot be read.
[[nodiscard]] qint64 statusKiB(const char* field);
// Resets the peak resident size (VmHWM) to the current one; false when the kernel refuses.
[[nodiscard]] bool resetPeak();
} // namespace ProcessMemory
