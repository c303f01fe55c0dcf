#pragma once

// A private X server (Xvfb) for the program's tests and the start-up benchmark, and what they ask
// it: the top-level windows, their geometry and properties, the windows mapped so far, a pixel.

#include <QElapsedTimer>
#include <QHash>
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

    // Top-level windows mapped since the last call of forgetEvents.
    [[nodiscard]] QList<xcb_window_t> mappedWindows();
    // Forgets the windows mapped and the property changes counted so far.
    void forgetEvents();

    [[nodiscard]] xcb_window_t root() const { return root_; }
    // Counts the changes of the window's properties from now on (the root's are always counted).
    void watchProperties(xcb_window_t window);
    // How often the property changed since the last forgetEvents, while it was watched.
    [[nodiscard]] int propertyChanges(xcb_window_t window, const char* name);
    // Waits until the property has changed, reading the server's events in the order they come:
    // mappedWindows() then holds the windows mapped before the change.
    [[nodiscard]] bool waitForPropertyChange(xcb_window_t window, const char* name, int timeoutMs);

    // Asks the window to close, as a window manager's close button does.
    void requestClose(xcb_window_t window);
    // Gives the window the keyboard focus, which activates it.
    void focus(xcb_window_t window);
    // Types `text` on the keyboard, as a user does, into whichever window has the focus: each
    // character is a key press and release. Letters, digits, space, '-', '\n' (Return) and '\t'
    // (Tab), no shifted characters. False when a character has no key.
    bool type(const QString& text);

    // Pointer input as a real mouse gives it (through the XTEST extension), at screen positions:
    // a click of the left button, and a press that moves to `to` in `steps` and lets go there.
    void click(QPoint at) const;
    void drag(QPoint from, QPoint to, int steps) const;

    // The colour of the screen at a point, as 0xRRGGBB.
    [[nodiscard]] uint32_t pixel(QPoint point);
    // The colours of a screen area row by row, as 0xRRGGBB; empty when it cannot be read.
    [[nodiscard]] QList<uint32_t> pixels(QRect area);

private:
    xcb_atom_t atom(const char* name);
    void fakeInput(uint8_t type, uint8_t detail, QPoint at = {}) const;
    void readEvents();

    QProcess server_;
    QString name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    QList<xcb_window_t> mapped_;
    QHash<std::pair<xcb_window_t, xcb_atom_t>, int> propertyChanges_;
};
