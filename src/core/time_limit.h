#pragma once

// Awaits a task for at most a given time. The task runs on by itself when the time is up, so
// giving up on it neither destroys it nor waits for it; whatever it needs must outlive it.

#include "core/completer.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <type_traits>

namespace Tavrin {

namespace detail {

template<typename T>
QCoro::Task<> forwardOutcome(QCoro::Task<T> task, Completer<T> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome.complete();
        } else {
            outcome.complete(co_await task);
        }
    } catch (...) {
        outcome.fail(std::current_exception());
    }
}

} // namespace detail

// What `task` gives or throws, or what `timedOut` makes when `limit` passes first.
template<typename T>
QCoro::Task<T> withinLimit(QCoro::Task<T> task, std::chrono::milliseconds limit,
                           std::function<std::exception_ptr()> timedOut)
{
    Completer<T> outcome;
    detail::forwardOutcome(std::move(task), outcome);
    QObject context;
    QTimer::singleShot(limit, &context, [outcome, timedOut]() mutable {
        outcome.fail(timedOut());
    });
    co_return co_await outcome;
}

} // namespace Tavrin
