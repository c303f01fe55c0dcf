/*
 * Duplicates a connection's descriptor, so that the socket stays open after its first owner closes
 * its own, and reads from the duplicate without blocking. A move leaves -1 behind, so a descriptor
 * is closed by one object, once.
 */
#include "services/platform/held_socket.h"

#include <utility>

#if !defined(Q_OS_WIN)
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#endif

HeldSocket::HeldSocket([[maybe_unused]] qintptr descriptor) {
#if !defined(Q_OS_WIN)
    // Windows drops what arrived once the hub resets the connection: nothing to keep there.
    if (descriptor >= 0)
        m_descriptor = ::dup(int(descriptor));
#endif
}

HeldSocket::~HeldSocket() {
    let();
}

HeldSocket::HeldSocket(HeldSocket&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

HeldSocket& HeldSocket::operator=(HeldSocket&& other) noexcept {
    if (this != &other) {
        // Closes the socket held so far, whose descriptor would leak once overwritten.
        let();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

QByteArray HeldSocket::drain() {
    QByteArray arrived;
#if !defined(Q_OS_WIN)
    if (m_descriptor < 0)
        return arrived;
    char piece[16 * 1024];
    for (;;) {
        // Both descriptors share one receive queue, so bytes read here are gone for other readers.
        // MSG_DONTWAIT makes an empty queue end the loop.
        const ssize_t read = ::recv(int(m_descriptor), piece, sizeof piece, MSG_DONTWAIT);
        if (read > 0) {
            arrived.append(piece, qsizetype(read));
            continue;
        }
        if (read < 0 && errno == EINTR)
            continue;
        break; // the end, the reset itself, or nothing more for now
    }
#endif
    return arrived;
}

void HeldSocket::let() {
#if !defined(Q_OS_WIN)
    if (m_descriptor >= 0)
        ::close(int(std::exchange(m_descriptor, -1)));
#endif
}
