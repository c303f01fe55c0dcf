/*
 * Wraps a top-level Qt widget around one child, keeps the child filling it, and turns activation,
 * colour-scheme changes and the window's end into calls of the host's callback. The first exposed
 * frame starts the colour-scheme watcher, whose change signal is forwarded from then on. A user's
 * close either hides the window, when the running engine's application wants to go on, or takes
 * the destroyWindow() path: report, mute, hide, delete.
 */
#include "host_window.h"

#include "color_scheme_watcher.h"
#include "engine.h"
#include "engine_view.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QShowEvent>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace ui_engine {

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // Waits for the X server's answer. The 0 has a missing atom created, so XCB_ATOM_NONE means
    // that the request failed. The reply is malloc'ed, and free() accepts null.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

} // namespace

HostWindow::HostWindow(const QString& title, UiEngineLinuxWindowEventCallback callback,
                       void* userData)
    : callback_(callback)
    , userData_(userData) {
    setWindowTitle(title);
    connect(&ColorSchemeWatcher::instance(), &ColorSchemeWatcher::changed, this,
            [this] { report(UI_ENGINE_LINUX_WINDOW_COLOR_SCHEME_CHANGED); });
}

HostWindow::~HostWindow() = default;

void HostWindow::report(UiEngineLinuxWindowEvent event) {
    if (callback_ && !destroyed_)
        callback_(handle(), event, userData_);
}

void HostWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!firstFrameShown_ && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
    // Expose events also arrive when a window stops being visible, hence isExposed(). The event is
    // still passed on below, so that Qt paints the frame.
    if (event->type() == QEvent::Expose && !firstFrameShown_ && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        firstFrameShown_ = true;
        watched->removeEventFilter(this);
        // Queued: it runs once this expose has painted the first frame.
        QMetaObject::invokeMethod(&ColorSchemeWatcher::instance(), &ColorSchemeWatcher::start,
                                  Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void HostWindow::setChild(QWidget* child) {
    if (child_ && child_ != child)
        child_->setParent(nullptr);
    child_ = child;
    if (!child)
        return;
    // The window now owns the child: deleting the window deletes it too, unless it was given
    // another parent first.
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
}

void HostWindow::focusChild() {
    if (!child_)
        return;
    // The window remembers this widget even while inactive. Focus already inside the child stays
    // where it is.
    QWidget* focus = focusWidget();
    if (focus && (focus == child_ || child_->isAncestorOf(focus)))
        return;
    child_->setFocus(Qt::ActiveWindowFocusReason);
}

void HostWindow::setDarkTitleBar(bool dark) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    // The hint that window managers drawing a title bar of their own read for its colours.
    const xcb_atom_t variant = atom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const char* value = dark ? "dark" : "light";
    // Format 8 counts bytes, without the terminator: 4 for "dark", 5 for "light". winId() creates
    // the native window if there is none yet.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(winId()), variant, utf8, 8,
                        uint32_t(std::strlen(value)), value);
    xcb_flush(connection);
}

void HostWindow::destroyWindow(bool now) {
    if (destroyed_)
        return;
    // Must come before the flag is set, because report() is silent afterwards: hiding the window
    // sends the host nothing more.
    report(UI_ENGINE_LINUX_WINDOW_DESTROYED);
    destroyed_ = true;
    hide();
    if (now)
        delete this;
    else
        deleteLater();
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // An application that stays reachable without its window (from the system tray) keeps
    // running, its window hidden.
    const Engine* engine = Engine::running();
    // The child is compared first, so the application's close callback is asked only about the
    // window that holds its view.
    if (engine && child_ && static_cast<QWidget*>(engine->view()) == child_ &&
        engine->keepsRunningOnClose()) {
        event->ignore();
        hide();
        return;
    }
    event->accept();
    destroyWindow(false);
}

void HostWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        report(UI_ENGINE_LINUX_WINDOW_ACTIVATED);
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_)
        child_->setGeometry(rect());
}

} // namespace ui_engine
