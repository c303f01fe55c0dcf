#pragma once

#include <QByteArray>
#include <QTemporaryFile>

// Captures what the process writes to standard output while it lives.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Everything written so far.
    [[nodiscard]] QByteArray text();

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
