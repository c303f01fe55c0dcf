#pragma once

#include "disk.h"
#include "hub_store.h"

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

// Takes in the parts of a multipart upload as they arrive, a chunk at a time, and writes each
// part named "files" to a file of its own in a folder under the hub's work folder; a part of
// another name without a file name is a text field, kept when short, and other parts are read
// past. Nothing of the upload is held in memory, and each file is flushed to the device once its
// part has ended, before the store lists it. The folder, with whatever
// is still in it, goes with the receiver: an upload that breaks off leaves nothing behind.
// An upload that cannot be taken (too large, a file that cannot be written) is still read to its
// end, without keeping anything, so that the answer reaches the sender.
class UploadReceiver {
public:
    // `limit` is the most that all parts together may hold.
    UploadReceiver(const QString& workDir, std::uint64_t limit);
    UploadReceiver(const UploadReceiver&) = delete;
    UploadReceiver& operator=(const UploadReceiver&) = delete;

    // A part begins, with its form field's name and its file name as the sender wrote them.
    bool beginPart(std::string_view field, std::string_view filename);
    // The next bytes of the current part.
    bool append(const char* data, std::size_t size);
    // The longest text field, in bytes.
    static constexpr std::size_t kMaxFieldBytes = 1024;

    // Once the whole body has arrived: the files in the order of their parts, and the text
    // fields. Throws what kept the upload from being taken: a Refusal (507 for a full disk), or
    // a failure to write.
    [[nodiscard]] ReceivedUpload finish();

private:
    void fail(std::exception_ptr failure);
    // Fails for a write that did not go through.
    void failUnlessDone(disk::Outcome outcome);
    void endPart();

    QTemporaryDir m_folder;
    std::uint64_t m_limit;
    std::uint64_t m_received = 0;
    std::vector<ReceivedFile> m_files;
    disk::NewFile m_part; // open while a part named "files" arrives
    std::map<QString, QByteArray> m_fields;
    QByteArray* m_field = nullptr; // the text field arriving now
    std::exception_ptr m_failure;
};
