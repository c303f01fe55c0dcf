#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QString>
#include <QTcpServer>
#include <QTest>
#include <QWidget>

// The child of `root` with the given object name (any name when none is given), or null.
template <typename T> T* part(const QWidget& root, const char* objectName = nullptr) {
    return root.findChild<T*>(objectName ? QString::fromLatin1(objectName) : QString());
}

inline QString labelText(const QWidget& root, const char* objectName) {
    const auto* label = part<QLabel>(root, objectName);
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(objectName));
}

// A click as the user makes it, once the layouts have placed the widget; a hidden, disabled or
// empty widget takes none.
inline bool clickOn(QWidget* widget) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!widget || !widget->isVisible() || !widget->isEnabled() || widget->rect().isEmpty())
        return false;
    QTest::mouseClick(widget, Qt::LeftButton);
    return true;
}

// A base URL on 127.0.0.1 where nothing listens.
inline QString closedLoopbackUrl() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return {};
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}
