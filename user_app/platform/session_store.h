#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// What the client keeps from one run to the next for a member who asked to stay signed in.
struct KeptSession {
    QString hub; // the hub's address, scheme, host and port
    QString inviteCode;
    QString displayName;
    // Absent once the hub refused it: the next start asks for the password again.
    std::optional<QString> token;

    friend bool operator==(const KeptSession&, const KeptSession&) = default;
};

// Where the kept session lives: the system's credential store, never a file. Every call answers
// later on the window's thread, so that a slow store never holds up painting.
class SessionStore {
public:
    // What a read found. `available` is false when no store answered; then nothing can be kept.
    struct Reading {
        bool available = false;
        std::optional<KeptSession> session;
    };

    virtual ~SessionStore() = default;

    [[nodiscard]] virtual QCoro::Task<Reading> read() = 0;
    // Keeps `session` in place of whatever was kept; false when the store did not take it.
    [[nodiscard]] virtual QCoro::Task<bool> keep(KeptSession session) = 0;
    // Keeps nothing from now on; false when the store could not say so.
    [[nodiscard]] virtual QCoro::Task<bool> forget() = 0;
};
