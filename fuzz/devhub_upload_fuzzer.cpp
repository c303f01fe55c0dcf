// The parts of a multipart upload as the development hub takes them in (field names and file
// names of any bytes, contents in chunks of any size), then stored: every part lands in the
// upload's own folder, and every stored name is one that the hub can show.
#include "fuzz_check.h"
#include "hub_store.h"
#include "refusal.h"
#include "upload_receiver.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

namespace {

// The folder is declared before the store, so it is destroyed after it: the store is built on its
// path.
struct Hub {
    QTemporaryDir data;
    std::unique_ptr<HubStore> store;
    Caller caller;

    Hub() {
        store = std::make_unique<HubStore>(data.path());
        caller.id = store->addUser({.username = QStringLiteral("ana"),
                                    .displayName = QStringLiteral("Ana"),
                                    .role = QStringLiteral("user"),
                                    .inviteCode = QStringLiteral("VELTO-FUZZ01"),
                                    .officeId = QStringLiteral("OFC-000001")});
        caller.displayName = QStringLiteral("Ana");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One hub serves all inputs of the process, so each run deletes the files it stored.
    static Hub hub;
    FuzzedDataProvider input(data, size);
    // Declared outside the block, so that it can be checked after the receiver's destructor has
    // run.
    QString folder;
    std::vector<ReceivedFile> files;
    {
        UploadReceiver receiver(hub.store->workDir(), 64 * 1024);
        // Each round takes at least the byte of ConsumeBool(), so the loop ends. Once the input
        // runs out, strings come back empty and the chunk count is 0.
        while (input.remaining_bytes() > 0) {
            const std::string field =
                input.ConsumeBool() ? std::string("files") : input.ConsumeRandomLengthString(16);
            // Up to 400 bytes, beyond the 255 that a stored name may have below.
            const std::string filename = input.ConsumeRandomLengthString(400);
            FUZZ_CHECK(receiver.beginPart(field, filename));
            // Zero chunks make an empty part; four of 20000 bytes make 80000, more than the 64 *
            // 1024 given to the receiver. Even then append() must return true: only finish() may
            // refuse, with 413.
            for (int chunks = input.ConsumeIntegralInRange(0, 4); chunks > 0; --chunks) {
                const std::string chunk = input.ConsumeRandomLengthString(20000);
                FUZZ_CHECK(receiver.append(chunk.data(), chunk.size()));
            }
        }
        try {
            files = receiver.finish();
        } catch (const Refusal& refusal) {
            FUZZ_CHECK(refusal.status() == 413);
            return 0;
        }
        for (const ReceivedFile& file : files) {
            FUZZ_CHECK(!file.name.contains(QLatin1Char('/')) &&
                       !file.name.contains(QLatin1Char('\\')));
            const QString parent = QFileInfo(file.path).absolutePath();
            // The slash keeps siblings out: for a work folder /a/work, the path /a/work2/x would
            // pass without it.
            FUZZ_CHECK(parent.startsWith(QDir(hub.store->workDir()).absolutePath() + '/'));
            if (folder.isEmpty())
                folder = parent;
            FUZZ_CHECK(parent == folder);
        }
        try {
            const QJsonArray stored = hub.store->upload(hub.caller, files);
            FUZZ_CHECK(stored.size() == qsizetype(files.size()));
            for (const QJsonValue& record : stored) {
                const QString name = record[QStringLiteral("filename")].toString();
                // Counted in UTF-8 bytes, not characters: 200 letters of two bytes each are 400,
                // too many.
                FUZZ_CHECK(!name.isEmpty() && name.toUtf8().size() <= 255);
                for (const QChar c : name)
                    FUZZ_CHECK(c.category() != QChar::Other_Control);
                hub.store->deleteFile(hub.caller, record[QStringLiteral("id")].toInteger());
            }
        } catch (const Refusal& refusal) {
            // Covers deleteFile() too: a refusal is accepted only when there were no files, so
            // deleting a stored one must not be refused.
            FUZZ_CHECK(files.empty() && refusal.status() == 400);
        }
    }
    // The receiver's folder goes with it, whatever was left in it.
    FUZZ_CHECK(folder.isEmpty() || !QFileInfo::exists(folder));
    return 0;
}
