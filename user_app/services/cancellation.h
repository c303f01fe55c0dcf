#pragma once

#include <QObject>

// Lets whoever started a long exchange (a download) stop it: cancel() ends the exchange at once,
// as a CancelledError, and closes its connection.
class Cancellation final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void cancel() {
        if (m_cancelled)
            return;
        m_cancelled = true;
        emit cancelled();
    }
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};
