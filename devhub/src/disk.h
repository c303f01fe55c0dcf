#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The file-system calls that the store needs to keep what it acknowledged, and whose forms differ
// by platform: writing that tells a full disk from other failures, flushing to the device, and
// free space. Nothing outside this file makes those calls.
namespace disk {

// How a write went. A full disk (or quota) is told apart, so that it can be answered as such.
enum class Outcome { Done, NoSpace, Failed };

// A new file, written in order through a buffer of its own.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates `path`, which must not exist yet.
    [[nodiscard]] Outcome create(const QString& path);
    [[nodiscard]] Outcome write(const char* data, std::size_t size);
    // Writes what is buffered and closes the file, flushed to the device with `sync`.
    enum class Sync { ToDevice, None };
    [[nodiscard]] Outcome finish(Sync sync = Sync::ToDevice);
    [[nodiscard]] bool isOpen() const { return m_handle != kClosed; }
    // Closes the file, dropping what is buffered.
    void close();

private:
    [[nodiscard]] Outcome drain();

    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_handle = kClosed; // a file descriptor, or a HANDLE on Windows
    std::vector<char> m_buffer;
};

// Writes `bytes` as the new file `path` and flushes it to the device.
[[nodiscard]] Outcome writeFile(const QString& path, QByteArrayView bytes);
// Copies `from` to the new file `to` and flushes the copy to the device.
[[nodiscard]] Outcome copyFile(const QString& from, const QString& to);
// Flushes an existing file's bytes to the device.
[[nodiscard]] Outcome syncFile(const QString& path);
// Moves a file to a new name on the same file system.
[[nodiscard]] Outcome rename(const QString& from, const QString& to);
// Flushes a folder's entries (files made in it, moved into it or removed from it) to the device,
// so that they outlive a power cut.
[[nodiscard]] bool syncFolder(const QString& path);
// The bytes that the hub may still write on the file system that holds `path`; nullopt when that
// cannot be learnt.
[[nodiscard]] std::optional<std::uint64_t> freeBytes(const QString& path);
// Whether a system error (errno; GetLastError() on Windows) says that the disk or quota is full.
[[nodiscard]] bool isNoSpace(int systemError);

} // namespace disk
