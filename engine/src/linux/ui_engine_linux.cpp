// The Linux additions to the C interface.

#include "ui_engine/ui_engine_linux.h"

#include "application.h"
#include "color_scheme_watcher.h"
#include "engine_view.h"
#include "host_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <limits>

using ui_engine::HostWindow;

namespace {

// The handle is the HostWindow pointer itself, as handle() made it; null stays null.
HostWindow* windowOf(UiEngineLinuxWindowRef window) {
    return reinterpret_cast<HostWindow*>(window);
}

// Qt's screens keep their top-left corner in physical pixels and scale their size.
QRect physicalGeometry(const QScreen* screen) {
    // For example, a screen at (1920, 0) of 1280 x 720 with ratio 2 becomes 2560 x 1440, still at
    // (1920, 0).
    const QRect logical = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return {logical.topLeft(),
            QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio))};
}

// The screen that contains the point, or else the nearest one; null only if Qt has no screen at
// all.
QScreen* screenAt(const QPoint& physical) {
    QScreen* nearest = QGuiApplication::primaryScreen();
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = physicalGeometry(screen);
        if (area.contains(physical))
            return screen;
        // Distance to the area's edge, 0 within its span. QRect's right edge is inclusive: for an
        // area from 0 to 1919, x = 2000 gives 81. The 64-bit type keeps the squares below from
        // overflowing.
        const qint64 dx = std::max({area.left() - physical.x(), 0, physical.x() - area.right()});
        const qint64 dy = std::max({area.top() - physical.y(), 0, physical.y() - area.bottom()});
        // At equal distance the earlier screen in Qt's list wins.
        if (dx * dx + dy * dy < nearestDistance) {
            nearestDistance = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest;
}

} // namespace

extern "C" {

UiEngineLinuxWidgetRef UiEngineLinuxViewGetWidget(UiEngineViewRef view) {
    // Converted to QWidget before the type is hidden, because UiEngineLinuxWindowSetChild casts
    // the reference straight back to QWidget.
    return reinterpret_cast<UiEngineLinuxWidgetRef>(
        static_cast<QWidget*>(reinterpret_cast<ui_engine::EngineView*>(view)));
}

int UiEngineLinuxRunLoop() {
    return ui_engine::runLoop();
}

// Makes the running UiEngineLinuxRunLoop return this code; with no loop running it has no effect.
void UiEngineLinuxQuitLoop(int exit_code) {
    ui_engine::quitLoop(exit_code);
}

UiEngineMonitorRef UiEngineLinuxMonitorFromPoint(int x, int y) {
    // Qt knows the screens only once the application exists.
    ui_engine::ensureApplication();
    return reinterpret_cast<UiEngineMonitorRef>(screenAt(QPoint(x, y)));
}

UiEngineLinuxWindowRef UiEngineLinuxWindowCreate(const char* title, int x, int y, int width,
                                                 int height,
                                                 UiEngineLinuxWindowEventCallback callback,
                                                 void* user_data) {
    // Checked first, so a refused size creates neither an application nor a window.
    if (width <= 0 || height <= 0)
        return nullptr;
    ui_engine::ensureApplication();
    // The window has no parent and stays hidden; destroyWindow() deletes it, whether the host or
    // the user ends it.
    auto* window = new HostWindow(QString::fromUtf8(title ? title : ""), callback, user_data);
    QScreen* screen = screenAt(QPoint(x, y));
    // The offset from the screen's corner is scaled, not the corner itself: with the corner at x =
    // 1920 and ratio 2, x = 2120 becomes 1920 + 200 / 2 = 2020, and a width of 800 becomes 400.
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    // Physical to device-independent pixels: Qt scales them back, so at a fractional scale the
    // position may land a pixel off.
    window->setGeometry(origin.x() + qRound((x - origin.x()) / ratio),
                        origin.y() + qRound((y - origin.y()) / ratio), qRound(width / ratio),
                        qRound(height / ratio));
    return window->handle();
}

void UiEngineLinuxWindowDestroy(UiEngineLinuxWindowRef window) {
    // Deleted before this returns, after the destroyed event; the handle is invalid from then on.
    if (window)
        windowOf(window)->destroyWindow(true);
}

void UiEngineLinuxWindowShow(UiEngineLinuxWindowRef window) {
    // Also brings a minimized or maximized window back to its normal size.
    if (window)
        windowOf(window)->showNormal();
}

void UiEngineLinuxWindowSetChild(UiEngineLinuxWindowRef window, UiEngineLinuxWidgetRef child) {
    // A null child only detaches the current one.
    if (window)
        windowOf(window)->setChild(reinterpret_cast<QWidget*>(child));
}

void UiEngineLinuxWindowFocusChild(UiEngineLinuxWindowRef window) {
    if (window)
        windowOf(window)->focusChild();
}

void UiEngineLinuxWindowGetClientSize(UiEngineLinuxWindowRef window, int* width, int* height) {
    const HostWindow* host = windowOf(window);
    // Back to physical pixels: 400 wide at ratio 1.5 gives 600. A null window gives 0 x 0, and
    // either output may be null.
    const qreal ratio = host ? host->devicePixelRatioF() : 1.0;
    if (width)
        *width = host ? qRound(host->width() * ratio) : 0;
    if (height)
        *height = host ? qRound(host->height() * ratio) : 0;
}

void UiEngineLinuxWindowSetDarkTitleBar(UiEngineLinuxWindowRef window, bool dark) {
    if (window)
        windowOf(window)->setDarkTitleBar(dark);
}

UiEngineLinuxColorScheme UiEngineLinuxGetPreferredColorScheme() {
    ui_engine::ensureApplication();
    // Returns at once with what is known so far: unknown until a window has shown its first frame
    // and the portal has answered. Later changes reach the host as window events.
    return ui_engine::ColorSchemeWatcher::instance().scheme();
}

} // extern "C"
