#pragma once

#include <QString>
#include <functional>
#include <system_error>

class QFile;

// Saving a file so that it survives a crash or a power cut once saved: its bytes reach the device
// before it takes its final name, and the name reaches the device after. What differs by system
// stays in here.
namespace DurableFile {

// Asks the system to start writing `length` bytes of the open `file` from `offset` to the device,
// without waiting for it, so that a long file written piece by piece is mostly on the device by
// the time flushToDevice() waits for it. A hint: where the system has no such request, nothing.
void startWriting(QFile& file, qint64 offset, qint64 length);

// Writes what the system holds of the open `file` to the device (fsync, FlushFileBuffers).
[[nodiscard]] std::error_code flushToDevice(QFile& file);

// Renames `from` over `to`, replacing a file of that name, and writes the rename to the device:
// the folder is flushed after the rename, or, on Windows, the rename is written through.
[[nodiscard]] std::error_code replaceDurably(const QString& from, const QString& to);

// What reached the device, in order, for tests: a file's bytes, a rename, a folder's entries.
enum class Step { FileFlushed, Renamed, FolderFlushed };
using Recorder = std::function<void(Step step, const QString& path)>;
// Hears every step done from now on; none: no one hears.
void setRecorder(Recorder recorder);

} // namespace DurableFile
