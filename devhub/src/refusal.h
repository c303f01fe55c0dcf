#pragma once

#include <QString>
#include <stdexcept>

// A refusal that the hub answers with `status` and {"error": message}. Handlers throw it; the
// routing layer turns it into the answer.
class Refusal : public std::runtime_error {
public:
    Refusal(int status, const QString& message)
        : std::runtime_error(message.toStdString())
        , m_status(status)
        , m_message(message) {}

    [[nodiscard]] int status() const noexcept { return m_status; }
    [[nodiscard]] const QString& message() const noexcept { return m_message; }

private:
    int m_status;
    QString m_message;
};
