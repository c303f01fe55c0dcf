/*
 * Wraps the Win32 and POSIX file calls behind one set of functions that report failures as values
 * and throw nothing of their own. Each platform branch supplies the same small helpers for
 * creating, writing, flushing and closing, and NewFile, writeFile and copyFile are written once on
 * top of them. Bytes pass through NewFile's buffer in the order create, write, finish; a file left
 * without finish loses what is still buffered. lastFailure reads the system's last error, so it
 * has to run straight after the call that failed.
 */
#include "disk.h"

#include <QFile>
#include <algorithm>

#ifdef _WIN32
#include <string>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace disk {
namespace {

// Serves both as the limit of NewFile's buffer and as the size of copyFile's reads.
constexpr std::size_t kBufferSize = 64 * 1024;

#ifdef _WIN32

using Handle = HANDLE;

Handle handleOf(std::intptr_t value) {
    return reinterpret_cast<Handle>(value);
}

Outcome lastFailure() {
    return isNoSpace(static_cast<int>(GetLastError())) ? Outcome::NoSpace : Outcome::Failed;
}

std::wstring nativePath(const QString& path) {
    return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdWString();
}

// CREATE_NEW fails when the path exists, and share mode 0 keeps other openers out until the handle
// is closed. The invalid handle becomes -1, the value that isOpen() takes as closed.
std::intptr_t createNew(const QString& path) {
    const Handle handle = CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

// Writes all of `size` bytes, or fails.
Outcome writeAll(std::intptr_t handle, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        // WriteFile counts in 32 bits, so one call takes at most 1 GiB: 2.5 GiB goes out as 1, 1
        // and 0.5 GiB.
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!WriteFile(handleOf(handle), data, part, &written, nullptr))
            return lastFailure();
        data += written;
        size -= written;
    }
    return Outcome::Done;
}

Outcome flush(std::intptr_t handle) {
    return FlushFileBuffers(handleOf(handle)) ? Outcome::Done : lastFailure();
}

Outcome closeHandle(std::intptr_t handle) {
    return CloseHandle(handleOf(handle)) ? Outcome::Done : lastFailure();
}

#else

Outcome lastFailure() {
    return isNoSpace(errno) ? Outcome::NoSpace : Outcome::Failed;
}

// O_EXCL makes open fail when the path exists instead of reusing that file. A failed open gives
// -1, which is also NewFile's closed value. The process's umask narrows mode 0666.
std::intptr_t createNew(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  0666);
}

Outcome writeAll(std::intptr_t handle, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(handle), data, size);
        if (written < 0) {
            // A signal came before any byte was taken, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return lastFailure();
        }
        // write may take fewer bytes than asked; the loop goes on with the rest.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return Outcome::Done;
}

Outcome flush(std::intptr_t handle) {
    return ::fsync(static_cast<int>(handle)) == 0 ? Outcome::Done : lastFailure();
}

Outcome closeHandle(std::intptr_t handle) {
    // A file system that reports a write failure only at close (NFS) reports it here.
    return ::close(static_cast<int>(handle)) == 0 ? Outcome::Done : lastFailure();
}

#endif

} // namespace

// Closes without draining: a file that was not finished stays on the disk with only the bytes
// already written.
NewFile::~NewFile() {
    close();
}

Outcome NewFile::create(const QString& path) {
    // Lets an object be used again: an earlier file is closed and its buffered bytes are dropped
    // before the new handle replaces the old.
    close();
    m_handle = createNew(path);
    return isOpen() ? Outcome::Done : lastFailure();
}

Outcome NewFile::write(const char* data, std::size_t size) {
    if (!isOpen())
        return Outcome::Failed;
    // With 60,000 bytes held, 5,000 more stay in memory (65,000). Another 1,000 would pass 65,536,
    // so the 65,000 are written first and the 1,000 are then held. Done can therefore mean only
    // buffered, and a full disk may show up in a later write or in finish.
    if (m_buffer.size() + size <= kBufferSize) {
        m_buffer.insert(m_buffer.end(), data, data + size);
        return Outcome::Done;
    }
    if (const Outcome drained = drain(); drained != Outcome::Done)
        return drained;
    // The buffer was drained first, so writing a large block directly keeps the bytes in order.
    if (size >= kBufferSize)
        return writeAll(m_handle, data, size);
    m_buffer.assign(data, data + size);
    return Outcome::Done;
}

Outcome NewFile::finish(Sync sync) {
    if (!isOpen())
        return Outcome::Failed;
    Outcome outcome = drain();
    if (outcome == Outcome::Done && sync == Sync::ToDevice)
        outcome = flush(m_handle);
    // The handle is closed even after a failed drain or flush, and then marked closed so that the
    // destructor does not close it again. The earliest failure is the one returned.
    const Outcome closed = closeHandle(m_handle);
    m_handle = kClosed;
    return outcome == Outcome::Done ? closed : outcome;
}

void NewFile::close() {
    m_buffer.clear();
    if (isOpen())
        (void)closeHandle(m_handle);
    m_handle = kClosed;
}

Outcome NewFile::drain() {
    const Outcome outcome = writeAll(m_handle, m_buffer.data(), m_buffer.size());
    // Emptied on failure too, so a later call does not write the same bytes twice.
    m_buffer.clear();
    return outcome;
}

Outcome writeFile(const QString& path, QByteArrayView bytes) {
    NewFile file;
    Outcome outcome = file.create(path);
    if (outcome == Outcome::Done)
        outcome = file.write(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return outcome == Outcome::Done ? file.finish() : outcome;
}

Outcome copyFile(const QString& from, const QString& to) {
    // The source is opened before the target is created, so an unreadable source leaves no new
    // file behind.
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return Outcome::Failed;
    NewFile copy;
    if (const Outcome created = copy.create(to); created != Outcome::Done)
        return created;
    QByteArray chunk(static_cast<qsizetype>(kBufferSize), Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(chunk.data(), chunk.size());
        if (read < 0)
            return Outcome::Failed;
        // Zero bytes mean the end of the source; finish then flushes to the device by its default
        // argument.
        if (read == 0)
            return copy.finish();
        if (const Outcome written = copy.write(chunk.constData(), static_cast<std::size_t>(read));
            written != Outcome::Done)
            return written;
    }
}

#ifdef _WIN32

Outcome syncFile(const QString& path) {
    // FlushFileBuffers needs a handle with write access, although nothing is written here.
    const Handle handle = CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return lastFailure();
    const auto value = reinterpret_cast<std::intptr_t>(handle);
    const Outcome flushed = flush(value);
    const Outcome closed = closeHandle(value);
    return flushed == Outcome::Done ? closed : flushed;
}

Outcome rename(const QString& from, const QString& to) {
    // Write-through: the move is on the disk when the call returns.
    return MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(), MOVEFILE_WRITE_THROUGH)
               ? Outcome::Done
               : lastFailure();
}

bool syncFolder(const QString&) {
    // NTFS keeps a folder's entries in its journal, which FlushFileBuffers on the file and the
    // write-through move commit; a folder has nothing more to flush.
    return true;
}

std::optional<std::uint64_t> freeBytes(const QString& path) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(nativePath(path).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

bool isNoSpace(int systemError) {
    // NTFS answers a write over a user's quota as a full disk.
    return systemError == ERROR_DISK_FULL || systemError == ERROR_HANDLE_DISK_FULL;
}

#else

Outcome syncFile(const QString& path) {
    // fsync flushes the file whatever the descriptor was opened for; reading leaves it as it is.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lastFailure();
    const Outcome flushed = flush(fd);
    const Outcome closed = closeHandle(fd);
    return flushed == Outcome::Done ? closed : flushed;
}

// An existing `to` is replaced, whereas the Windows branch fails on one. The new name is sure to
// outlive a power cut only after syncFolder on its folder.
Outcome rename(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
               ? Outcome::Done
               : lastFailure();
}

bool syncFolder(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

std::optional<std::uint64_t> freeBytes(const QString& path) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1,000 blocks of
    // 4,096 bytes give 4,096,000. Widening before the multiplication avoids overflow where those
    // fields have 32 bits.
    return std::uint64_t{info.f_bavail} * info.f_frsize;
}

bool isNoSpace(int systemError) {
    return systemError == ENOSPC || systemError == EDQUOT;
}

#endif

} // namespace disk
