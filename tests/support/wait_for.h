#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace detail {

// What the waiting and the awaiting side share. The awaiting side keeps it alive on its own: the
// loop may end before the task does (QCoreApplication::exit ends every loop), and the task then
// finishes after the waiting side has returned.
template <typename T> struct Settlement {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QPointer<QEventLoop> loop;
};

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Settlement<T>> settlement) {
    try {
        settlement->result.emplace(co_await std::move(task));
    } catch (...) {
        settlement->error = std::current_exception();
    }
    settlement->done = true;
    if (settlement->loop)
        settlement->loop->quit();
}

} // namespace detail

// Runs an event loop until `task` completes, then returns its result or rethrows its failure.
// (QCoro::waitFor never returns when the task fails.) Throws std::runtime_error when the loop was
// ended before the task completed.
template <typename T> T waitForTask(QCoro::Task<T> task) {
    QEventLoop loop;
    const auto settlement = std::make_shared<detail::Settlement<T>>();
    settlement->loop = &loop;
    auto settling = detail::settle(std::move(task), settlement);
    if (!settlement->done)
        loop.exec();
    if (!settlement->done)
        throw std::runtime_error("the event loop ended before the task completed");
    if (settlement->error)
        std::rethrow_exception(settlement->error);
    return std::move(*settlement->result);
}
