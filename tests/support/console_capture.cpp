/*
 * Points the process's standard output at a temporary file and back again, flushing stdio before
 * each switch so that buffered text ends up on the right side.
 */
#include "support/console_capture.h"

#include <cstdio>
#include <unistd.h>

ConsoleCapture::ConsoleCapture() {
    std::fflush(stdout);
    if (!m_file.open())
        return;
    m_saved = ::dup(STDOUT_FILENO);
    ::dup2(m_file.handle(), STDOUT_FILENO);
}

ConsoleCapture::~ConsoleCapture() {
    std::fflush(stdout);
    if (m_saved >= 0) {
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
}

QByteArray ConsoleCapture::text() {
    // Text still in the stdio buffer would be missing from the file.
    std::fflush(stdout);
    QFile reader(m_file.fileName());
    return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
}
