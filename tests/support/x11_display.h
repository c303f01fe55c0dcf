#pragma once

// A private X server (Xvfb) for the program's tests and the start-up benchmark, and what they ask
// it: the top-level windows, their geometry and properties, the windows mapped so far, a pixel.

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <optional>
#include <xcb/xcb.h>

class X11Display {
public:
    // Starts Xvfb with a screen of `screenSize` on a free display; isRunning() tells whether it
    // did.
    explicit X11Display(QSize screenSize = {2560, 1600});
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    [[nodiscard]] bool isRunning() const { return connection_ != nullptr; }
    // The value for DISPLAY.
    [[nodiscard]] QString name() const { return name_; }

    // The DPI that programs started from now on read (Xft.dpi, as the desktop sets it).
    void setDpi(int dpi);

    // The top-level window with this title, if there is one.
    [[nodiscard]] std::optional<xcb_window_t> topLevel(const QString& title);
    [[nodiscard]] QRect geometry(xcb_window_t window);
    [[nodiscard]] bool isViewable(xcb_window_t window);
    // A property's bytes; null when the window does not have it.
    [[nodiscard]] QByteArray property(xcb_window_t window, const char* name);

    // Top-level windows mapped since the last call of forgetMappedWindows.
    [[nodiscard]] QList<xcb_window_t> mappedWindows();
    void forgetMappedWindows();

    // Asks the window to close, as a window manager's close button does.
    void requestClose(xcb_window_t window);
    // Gives the window the keyboard focus, which activates it.
    void focus(xcb_window_t window);

    // The colour of the screen at a point, as 0xRRGGBB.
    [[nodiscard]] uint32_t pixel(QPoint point);

private:
    xcb_atom_t atom(const char* name);
    void readEvents();

    QProcess server_;
    QString name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    QList<xcb_window_t> mapped_;
};
