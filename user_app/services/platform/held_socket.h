#pragma once

#include <QByteArray>
#include <QtGlobal>

// A second hold on a connection's socket while a request's body goes out. A hub that refuses the
// body answers and resets the connection; a write that meets the reset makes the socket layer
// close the socket, and what had arrived of the answer would go with it. Held, the system keeps
// it, and drain() reads it. What differs by system stays in here: where the system cannot hold a
// socket twice, nothing is held and drain() finds nothing.
class HeldSocket {
public:
    HeldSocket() = default;
    // Holds the socket of `descriptor`, a connected one; none for -1.
    explicit HeldSocket(qintptr descriptor);
    ~HeldSocket();
    HeldSocket(HeldSocket&& other) noexcept;
    HeldSocket& operator=(HeldSocket&& other) noexcept;
    HeldSocket(const HeldSocket&) = delete;
    HeldSocket& operator=(const HeldSocket&) = delete;

    // What has arrived and no one read, without waiting for more.
    [[nodiscard]] QByteArray drain();

private:
    void let();

    qintptr m_descriptor = -1;
};
