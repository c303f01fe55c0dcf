#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QString>
#include <QTcpServer>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

// Shows `screen` as a window of `size` and waits until it is the active one.
[[nodiscard]] inline bool showActive(QWidget& screen, QSize size = QSize(800, 800)) {
    screen.resize(size);
    screen.show();
    screen.activateWindow();
    return QTest::qWaitForWindowActive(&screen);
}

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

// A click where `widget` is on the screen, sent to its window as the user's would be: false when
// something else (a barrier, a dialog, another widget) is there and would take it.
inline bool clickLands(QWidget* widget) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!widget || !widget->isVisible() || !widget->isEnabled() || widget->rect().isEmpty())
        return false;
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, widget->rect().center());
    QWidget* hit = window->childAt(at);
    if (hit != widget && !widget->isAncestorOf(hit))
        return false;
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

// How many pixels of `area` are close to `color`.
inline int pixelsOf(const QImage& image, const QRect& area, const QColor& color) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            n += std::abs(pixel.red() - color.red()) < 10 &&
                         std::abs(pixel.green() - color.green()) < 10 &&
                         std::abs(pixel.blue() - color.blue()) < 10
                     ? 1
                     : 0;
        }
    return n;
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

// A mouse event at the screen position `global`, which stays put when the target moves.
inline void sendMouse(QWidget* target, QEvent::Type type, QPointF global,
                      Qt::MouseButtons buttons) {
    QMouseEvent event(type, target->mapFromGlobal(global), global, Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Presses on `target` at `from`, moves by `by` in `steps`, holds still for `pauseMs`, lets go.
// The pause is the gesture's own: swipeable pages tell a flick from a drag by the time between the
// last move and the release.
inline void drag(QWidget* target, QPoint from, QPoint by, int steps, int pauseMs = 0) {
    const QPointF start = target->mapToGlobal(QPointF(from));
    sendMouse(target, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        sendMouse(target, QEvent::MouseMove, start + QPointF(by * i / steps), Qt::LeftButton);
    if (pauseMs > 0)
        QTest::qWait(pauseMs);
    sendMouse(target, QEvent::MouseButtonRelease, start + QPointF(by), Qt::NoButton);
}
