#pragma once

#include "ui_engine/ui_engine.h"

#include <QByteArray>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ui_engine {

// The two ends of an engine's message channels.
enum class Side { Platform = 0, Application = 1 };

class MessageHub;

} // namespace ui_engine

// A handle on one end. Reference counted, so that it may outlive the engine: it is then
// unavailable.
struct UiEngineMessengerOpaque {
    int references = 1;
    ui_engine::MessageHub* hub = nullptr;
    ui_engine::Side side = ui_engine::Side::Platform;
};

// A reply that a receiver still owes.
struct UiEngineMessageResponseHandle {
    ui_engine::Side responder;
    UiEngineReplyCallback reply;
    void* userData;
};

namespace ui_engine {

// Carries messages between the two ends. Every delivery is posted to the event loop, so that no
// callback runs inside the call that caused it. A delivery holds the hub only weakly: once the
// engine has shut the hub down, what is still posted is dropped, and a callback that shuts the
// engine down does not pull the hub from under its own delivery.
class MessageHub : public std::enable_shared_from_this<MessageHub> {
public:
    MessageHub();
    ~MessageHub();
    MessageHub(const MessageHub&) = delete;
    MessageHub& operator=(const MessageHub&) = delete;

    [[nodiscard]] UiEngineMessengerRef end(Side side) const { return ends_[int(side)]; }

    bool send(Side from, const char* channel, const uint8_t* message, size_t size,
              UiEngineReplyCallback reply, void* userData);
    bool respond(Side at, const UiEngineMessageResponseHandle* handle, const uint8_t* response,
                 size_t size);
    void setCallback(Side at, const char* channel, UiEngineMessageCallback callback,
                     void* userData);

    // Makes both ends unavailable and forgets every callback and owed reply.
    void shutdown();

    [[nodiscard]] static bool isJson(const QByteArray& bytes);

private:
    struct Handler {
        UiEngineMessageCallback callback;
        void* userData;
    };

    bool post(std::function<void(MessageHub&)> work);
    void deliver(Side to, const std::string& channel, const QByteArray& message,
                 UiEngineReplyCallback reply, void* userData);

    bool running_ = true;
    UiEngineMessengerRef ends_[2];
    std::map<std::string, Handler> handlers_[2];
    std::map<const UiEngineMessageResponseHandle*, std::unique_ptr<UiEngineMessageResponseHandle>>
        pending_;
};

} // namespace ui_engine
