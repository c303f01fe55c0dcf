#include "store_space.h"

#include "disk.h"
#include "refusal.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

StoreSpace::StoreSpace(QString reservePath)
    : m_path(std::move(reservePath))
    , m_size(static_cast<std::uint64_t>(QFileInfo(m_path).size())) {
    if (isFull())
        release();
}

void StoreSpace::requireRoom() {
    if (m_size < kReserveBytes)
        refill();
    if (isFull())
        throw diskFull();
}

void StoreSpace::refill() noexcept {
    if (m_size >= kReserveBytes)
        return;
    // Written anew rather than grown: the room that the old one held comes back first.
    release();
    disk::NewFile reserve;
    if (reserve.create(m_path) != disk::Outcome::Done)
        return;
    const std::vector<char> zeros(64 * 1024, '\0');
    for (std::uint64_t made = 0; made < kReserveBytes; made += zeros.size()) {
        if (reserve.write(zeros.data(), zeros.size()) != disk::Outcome::Done)
            break;
    }
    // Only its room matters, never its bytes: it need not reach the device.
    (void)reserve.finish(disk::NewFile::Sync::None);
    m_size = static_cast<std::uint64_t>(QFileInfo(m_path).size());
}

bool StoreSpace::isFull() const {
    return roomIsShort(QFileInfo(m_path).absolutePath());
}

void StoreSpace::release() noexcept {
    QFile::remove(m_path);
    m_size = 0;
}

bool roomIsShort(const QString& path) {
    const std::optional<std::uint64_t> free = disk::freeBytes(path);
    return free && *free < StoreSpace::kHeadroom;
}
