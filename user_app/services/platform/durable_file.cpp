/*
 * Carries out the two halves of a durable save with system calls: flushToDevice() empties Qt's
 * buffer and then syncs the file, and replaceDurably() renames it and, outside Windows, syncs the
 * target's folder. A caller flushes first and renames after, or the new name could reach the
 * device ahead of its bytes. Failures come back as error codes, and the shared recorder hears of a
 * step only once it has succeeded.
 */
#include "services/platform/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace DurableFile {

namespace {

Recorder& recorder() {
    static Recorder hook;
    return hook;
}

void record(Step step, const QString& path) {
    if (recorder())
        recorder()(step, path);
}

#ifdef Q_OS_WIN
std::error_code lastError() {
    return {int(GetLastError()), std::system_category()};
}
#else
// Reads errno, so it has to run straight after the failed call: flushFolder() takes the error
// before close(), which may set errno itself.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Writes the folder's entries, the rename among them, to the device. A file system that cannot
// flush a folder (EINVAL) keeps its entries as it keeps them.
std::error_code flushFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    std::error_code error;
    if (::fsync(fd) != 0 && errno != EINVAL)
        error = lastError();
    ::close(fd);
    if (!error)
        record(Step::FolderFlushed, folder);
    return error;
}
#endif

} // namespace

void startWriting(QFile& file, qint64 offset, qint64 length) {
#ifdef Q_OS_LINUX
    // The result is dropped because this only gets writing under way; flushToDevice() still syncs
    // the whole file and reports what failed.
    if (file.handle() >= 0)
        ::sync_file_range(file.handle(), offset, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(file);
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

std::error_code flushToDevice(QFile& file) {
    // fsync covers only what the system has been given, so bytes still in QFile's own buffer are
    // passed on first.
    if (!file.flush())
        return std::make_error_code(std::errc::io_error);
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
        return lastError();
#else
    if (::fsync(file.handle()) != 0)
        return lastError();
#endif
    record(Step::FileFlushed, file.fileName());
    return {};
}

std::error_code replaceDurably(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
    const QString source = QDir::toNativeSeparators(QFileInfo(from).absoluteFilePath());
    const QString target = QDir::toNativeSeparators(QFileInfo(to).absoluteFilePath());
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(source.utf16()),
                     reinterpret_cast<const wchar_t*>(target.utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastError();
    record(Step::Renamed, to);
    return {};
#else
    std::error_code error;
    std::filesystem::rename(QFileInfo(from).filesystemAbsoluteFilePath(),
                            QFileInfo(to).filesystemAbsoluteFilePath(), error);
    if (error)
        return error;
    record(Step::Renamed, to);
    // The rename already stands here: an error from the folder flush means that `to` is replaced
    // but may not survive a power cut.
    return flushFolder(QFileInfo(to).absolutePath());
#endif
}

void setRecorder(Recorder hook) {
    recorder() = std::move(hook);
}

} // namespace DurableFile
