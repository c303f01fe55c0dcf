#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Bytes of every value in an order that repeats rarely, so that a piece lost, doubled or moved
// shows in a comparison.
inline QByteArray binaryBody(qsizetype size) {
    QByteArray body(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        body[i] = char((i * 7 + i / 251) & 0xff);
    return body;
}

// The file's bytes, or "<missing>" when it cannot be read.
inline QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
