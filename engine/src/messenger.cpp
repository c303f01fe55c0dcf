/*
 * Passes JSON messages between the platform and application ends of an engine, and replies back
 * the other way. send() checks and copies a message, then post() queues deliver() on the Qt event
 * loop, where the receiving end's handler is looked up and called. If the sender wants a reply,
 * deliver() keeps it in pending_ under a handle, which respond() takes out and posts back.
 * shutdown() clears running_, which send(), respond(), setCallback() and queued work check.
 */
#include "messenger.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>

namespace ui_engine {

namespace {

Side other(Side side) {
    return side == Side::Platform ? Side::Application : Side::Platform;
}

} // namespace

MessageHub::MessageHub() {
    // The count of 1 is the hub's own reference, given up in the destructor.
    for (const Side side : {Side::Platform, Side::Application}) {
        ends_[int(side)] = new UiEngineMessengerOpaque{1, this, side};
    }
}

MessageHub::~MessageHub() {
    shutdown();
    for (UiEngineMessengerRef end : ends_) {
        UiEngineMessengerRelease(end);
    }
}

void MessageHub::shutdown() {
    running_ = false;
    // The ends stay allocated until the destructor, as a callback that shuts the hub down was
    // handed one.
    for (UiEngineMessengerRef end : ends_) {
        end->hub = nullptr;
    }
    for (auto& handlers : handlers_) {
        handlers.clear();
    }
    pending_.clear();
}

// A QJsonDocument holds an object or an array, so a bare 5 is refused, and so is empty input.
bool MessageHub::isJson(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && !document.isNull();
}

bool MessageHub::post(std::function<void(MessageHub&)> work) {
    // Posted to the application object, which outlives every engine, rather than to an object of
    // the hub's that a callback might delete while its own event is being delivered.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    // The hub must be owned by a shared_ptr: otherwise weak_from_this() is empty and the work is
    // dropped when its turn comes.
    QMetaObject::invokeMethod(
        application,
        [hub = weak_from_this(), work = std::move(work)] {
            if (const std::shared_ptr<MessageHub> alive = hub.lock(); alive && alive->running_)
                work(*alive);
        },
        Qt::QueuedConnection);
    return true;
}

bool MessageHub::send(Side from, const char* channel, const uint8_t* message, size_t size,
                      UiEngineReplyCallback reply, void* userData) {
    if (!running_ || !channel || !*channel || (!message && size > 0))
        return false;
    QByteArray bytes(reinterpret_cast<const char*>(message), qsizetype(size));
    if (!isJson(bytes))
        return false;
    return post([to = other(from), name = std::string(channel), bytes = std::move(bytes), reply,
                 userData](MessageHub& hub) { hub.deliver(to, name, bytes, reply, userData); });
}

void MessageHub::deliver(Side to, const std::string& channel, const QByteArray& message,
                         UiEngineReplyCallback reply, void* userData) {
    const auto found = handlers_[int(to)].find(channel);
    if (found == handlers_[int(to)].end()) {
        // Nobody listens: an empty reply tells the sender so instead of leaving it waiting.
        if (reply)
            reply(nullptr, 0, userData);
        return;
    }
    // A copy, because the callback may replace or remove its own handler while it runs.
    const Handler handler = found->second;
    const UiEngineMessageResponseHandle* handle = nullptr;
    if (reply) {
        // Recorded before the callback runs, so that it can respond at once from inside.
        auto owed = std::make_unique<UiEngineMessageResponseHandle>(
            UiEngineMessageResponseHandle{to, reply, userData});
        handle = owed.get();
        pending_.emplace(handle, std::move(owed));
    }
    const UiEngineMessage delivered{sizeof(UiEngineMessage), channel.c_str(),
                                    reinterpret_cast<const uint8_t*>(message.constData()),
                                    size_t(message.size()), handle};
    handler.callback(ends_[int(to)], &delivered, handler.userData);
}

bool MessageHub::respond(Side at, const UiEngineMessageResponseHandle* handle,
                         const uint8_t* response, size_t size) {
    // Looked up as a key, without reading through it, so a null or unknown handle is simply
    // refused.
    const auto found = pending_.find(handle);
    if (!running_ || found == pending_.end() || found->second->responder != at ||
        (!response && size > 0))
        return false;
    QByteArray bytes(reinterpret_cast<const char*>(response), qsizetype(size));
    if (!bytes.isEmpty() && !isJson(bytes))
        return false;
    // Copied out first, since erasing frees the record that the handle points to.
    const UiEngineMessageResponseHandle owed = *found->second;
    pending_.erase(found);
    return post([owed, bytes = std::move(bytes)](MessageHub&) {
        owed.reply(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                   owed.userData);
    });
}

// Applies to messages already queued too, as deliver() looks the handler up when it runs. A null
// callback removes the handler.
void MessageHub::setCallback(Side at, const char* channel, UiEngineMessageCallback callback,
                             void* userData) {
    if (!running_ || !channel || !*channel)
        return;
    if (callback)
        handlers_[int(at)][channel] = Handler{callback, userData};
    else
        handlers_[int(at)].erase(channel);
}

} // namespace ui_engine
