/*
 * Starts a private Xvfb server, connects to it over XCB, and drives the programs shown on it with
 * synthetic input while reading back their windows, properties and pixels. Requests that want an
 * answer block for it; the others are buffered until something flushes them. The connection is
 * null unless the constructor succeeded, and the other methods use it unchecked, so isRunning()
 * has to be asked first. One reader turns events into the list of mapped windows and the counts of
 * property changes, which add up until forgetEvents() clears them.
 */
#include "support/x11_display.h"

#include <QDeadlineTimer>
#include <QHash>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <xcb/xtest.h>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// XCB allocates replies with malloc, so free releases them. A failed request gives a null reply,
// which the callers test for.
template <typename T> Reply<T> reply(T* value) {
    return Reply<T>(value, &std::free);
}

} // namespace

X11Display::X11Display(QSize screenSize) {
    // -displayfd: the server picks a free display and writes its number; -noreset: what we set
    // on the root window (the DPI) survives the clients that come and go.
    server_.start("Xvfb",
                  {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                   QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height())});
    if (!server_.waitForStarted(5000))
        return;
    const QDeadlineTimer deadline(10000);
    // Waits for a whole line, since the number may arrive in pieces.
    while (!server_.canReadLine() && !deadline.hasExpired()) {
        server_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    const QByteArray number = server_.readLine().trimmed();
    if (number.isEmpty())
        return;
    name_ = ":" + QString::fromLatin1(number);
    connection_ = xcb_connect(name_.toLatin1().constData(), nullptr);
    // xcb_connect returns an object even when it fails; it still has to be released, and the null
    // pointer then tells isRunning().
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Substructure events report windows mapped directly under the root, property events the
    // changes on the root itself.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    // The pointer in the far corner, outside every window: with no window manager, a window under
    // the pointer would get the keyboard focus without being activated.
    xcb_warp_pointer(connection_, XCB_NONE, root_, 0, 0, 0, 0, int16_t(screenSize.width() - 1),
                     int16_t(screenSize.height() - 1));
    xcb_flush(connection_);
}

X11Display::~X11Display() {
    if (connection_)
        xcb_disconnect(connection_);
    server_.terminate();
    if (!server_.waitForFinished(5000))
        server_.kill();
    server_.waitForFinished(5000);
}

// Each call is a round trip. The 0 makes the server create an atom it does not know, so NONE means
// that the request failed.
xcb_atom_t X11Display::atom(const char* name) {
    auto answer = reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
    return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void X11Display::setDpi(int dpi) {
    // This replaces the whole resource string, so no other resource survives: 144 gives the single
    // line "Xft.dpi:", a tab and "144".
    const QByteArray resources = "Xft.dpi:\t" + QByteArray::number(dpi) + "\n";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, XCB_ATOM_RESOURCE_MANAGER,
                        XCB_ATOM_STRING, 8, uint32_t(resources.size()), resources.constData());
    xcb_flush(connection_);
}

std::optional<xcb_window_t> X11Display::topLevel(const QString& title) {
    auto tree =
        reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // A window without the property reads as an empty name, so an empty title would match it.
        if (QString::fromUtf8(property(children[i], "_NET_WM_NAME")) == title)
            return children[i];
    }
    return std::nullopt;
}

QRect X11Display::geometry(xcb_window_t window) {
    auto answer =
        reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (!answer)
        return {};
    // Relative to the parent, which for a top-level window makes it a position on the screen.
    return {answer->x, answer->y, answer->width, answer->height};
}

bool X11Display::isViewable(xcb_window_t window) {
    auto answer = reply(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return answer && answer->map_state == XCB_MAP_STATE_VIEWABLE;
}

QByteArray X11Display::property(xcb_window_t window, const char* name) {
    // The length is in units of four bytes: at most 16384 bytes come back, and a longer value is
    // cut.
    auto answer = reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr));
    if (!answer || answer->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(answer.get())),
                      xcb_get_property_value_length(answer.get()));
}

void X11Display::readEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks events sent by a client with SendEvent; masking it off lets both kinds
        // match.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->event == root_)
                mapped_ << map->window;
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            ++propertyChanges_[{change->window, change->atom}];
        }
        std::free(event);
    }
}

QList<xcb_window_t> X11Display::mappedWindows() {
    // A round trip first, so that every event the server sent so far has arrived.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    readEvents();
    return mapped_;
}

void X11Display::forgetEvents() {
    (void)mappedWindows();
    // The events already on their way were read just before; otherwise they would be counted after
    // the clearing.
    mapped_.clear();
    propertyChanges_.clear();
}

void X11Display::watchProperties(xcb_window_t window) {
    // The mask replaces this client's earlier one on the window. The root must not be passed here:
    // it would lose the map events selected in the constructor.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    // Watched once the server has carried the request out.
    (void)mappedWindows();
}

int X11Display::propertyChanges(xcb_window_t window, const char* name) {
    (void)mappedWindows();
    return propertyChanges_.value({window, atom(name)});
}

bool X11Display::waitForPropertyChange(xcb_window_t window, const char* name, int timeoutMs) {
    const xcb_atom_t wanted = atom(name);
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Reading comes before polling because events may already wait in XCB's queue, where the
        // socket no longer shows them. A change counted since the last forgetEvents() ends the
        // wait at once.
        readEvents();
        if (propertyChanges_.value({window, wanted}) > 0)
            return true;
        if (deadline.hasExpired())
            return false;
        pollfd server{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&server, 1, int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

void X11Display::requestClose(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the message goes to the client that created the window.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

void X11Display::focus(xcb_window_t window) {
    // Should the window stop being viewable, the focus reverts to following the pointer.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

void X11Display::fakeInput(uint8_t type, uint8_t detail, QPoint at) const {
    // Only motion takes a position, absolute on root_ because its detail is 0; buttons act where
    // the pointer already is.
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME,
                        type == XCB_MOTION_NOTIFY ? root_ : xcb_window_t(XCB_NONE), int16_t(at.x()),
                        int16_t(at.y()), 0);
    xcb_flush(connection_);
}

void X11Display::click(QPoint at) const {
    fakeInput(XCB_MOTION_NOTIFY, 0, at);
    fakeInput(XCB_BUTTON_PRESS, XCB_BUTTON_INDEX_1);
    fakeInput(XCB_BUTTON_RELEASE, XCB_BUTTON_INDEX_1);
}

void X11Display::drag(QPoint from, QPoint to, int steps) const {
    fakeInput(XCB_MOTION_NOTIFY, 0, from);
    fakeInput(XCB_BUTTON_PRESS, XCB_BUTTON_INDEX_1);
    // From x 10 to 110 in 4 steps the pointer stops at 35, 60, 85 and 110; multiplying before
    // dividing makes the last stop exactly `to`.
    for (int i = 1; i <= steps; ++i)
        fakeInput(XCB_MOTION_NOTIFY, 0, from + (to - from) * i / steps);
    fakeInput(XCB_BUTTON_RELEASE, XCB_BUTTON_INDEX_1);
}

bool X11Display::type(const QString& text) {
    // The server's keyboard map: which key gives which unshifted symbol.
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const uint8_t count = setup->max_keycode - setup->min_keycode + 1;
    auto map = reply(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr));
    if (!map)
        return false;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
    QHash<xcb_keysym_t, xcb_keycode_t> keys;
    // Counting down lets the lowest keycode overwrite the others when several keys give one
    // symbol. The first symbol of a key's group is the unshifted one.
    for (int i = count - 1; i >= 0; --i)
        keys.insert(symbols[i * map->keysyms_per_keycode], xcb_keycode_t(setup->min_keycode + i));

    constexpr xcb_keysym_t returnKey = 0xff0d;
    constexpr xcb_keysym_t tabKey = 0xff09;
    for (const QChar character : text) {
        // Latin-1 characters are their own key symbols.
        const xcb_keysym_t symbol = character == QLatin1Char('\n')   ? returnKey
                                    : character == QLatin1Char('\t') ? tabKey
                                                                     : character.unicode();
        const auto key = keys.constFind(symbol);
        // The keys for the characters before this one have been queued by now.
        if (key == keys.cend())
            return false;
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
    }
    xcb_flush(connection_);
    return true;
}

uint32_t X11Display::pixel(QPoint point) {
    // An unreadable point gives 0, the same as black.
    return pixels({point, QSize(1, 1)}).value(0);
}

QList<uint32_t> X11Display::pixels(QRect area) {
    auto image = reply(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(area.x()),
                      int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr));
    // The screen is 24 bits deep, four bytes a pixel, so a row has no padding.
    const qsizetype count = qsizetype(area.width()) * area.height();
    // An area reaching off the screen is refused by the server and ends here; the length check
    // keeps the copy within the reply.
    if (!image || count <= 0 || xcb_get_image_data_length(image.get()) < count * 4)
        return {};
    QList<uint32_t> result(count);
    std::memcpy(result.data(), xcb_get_image_data(image.get()), size_t(count) * 4);
    // The fourth byte is padding, not colour: 0xff102030 becomes 0x102030.
    for (uint32_t& value : result)
        value &= 0xffffff;
    return result;
}
