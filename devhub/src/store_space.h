#pragma once

#include <QString>
#include <cstdint>

// The room that the store keeps on its disk for the writes that must work when it is full: a
// delete, which makes room, and a sign-in. A reserve file of a few MiB in the data folder holds
// that room; it is let go just before such a write when the disk is full, and made again after,
// as far as room allows. Every other write needs room to spare and is refused with 507 without
// it, so that the last free bytes stay for the writes that must work (a write of the database can
// land in room that its journal already holds, and would otherwise pass or fail by chance).
// Used under the store's lock.
class StoreSpace {
public:
    static constexpr std::uint64_t kReserveBytes = 4 * 1024 * 1024;
    // With less than this free, the disk counts as full.
    static constexpr std::uint64_t kHeadroom = 1024 * 1024;

    // Over the reserve file at `reservePath`. On a full disk the reserve is let go at once, so
    // that the database finds room to recover its journal; refill() makes it again.
    explicit StoreSpace(QString reservePath);

    // Makes the reserve whole first if it is not; throws 507 when the disk is full.
    void requireRoom();
    // Runs `write`, with the reserve let go first when the disk is full and made again after.
    template <typename Write> decltype(auto) usingReserve(Write&& write) {
        struct Restore {
            StoreSpace* space = nullptr;
            ~Restore() {
                if (space)
                    space->refill();
            }
        } restore;
        if (isFull()) {
            release();
            restore.space = this;
        }
        return write();
    }
    // Grows the reserve to its full size, as far as room allows.
    void refill() noexcept;

private:
    [[nodiscard]] bool isFull() const;
    void release() noexcept;

    QString m_path;
    std::uint64_t m_size = 0; // what the reserve holds now
};

// Whether the file system that holds `path` has less than StoreSpace::kHeadroom free: what a
// write that failed found when it failed for lack of room.
[[nodiscard]] bool roomIsShort(const QString& path);
