#pragma once

// Runs a task to its end in a nested event loop, for the program's command-line modes and for
// tests. Unlike QCoro::waitFor it passes the task's exception on instead of hanging, and does
// not need a default-constructible result.

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace Tavrin {

namespace detail {

template<typename T>
QCoro::Task<> runToEnd(QCoro::Task<T>& task, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>& result,
                       std::exception_ptr& error, QEventLoop& loop, bool& done)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            result = true;
        } else {
            result.emplace(co_await task);
        }
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

template<typename T>
T waitForTask(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    detail::runToEnd(task, result, error, loop, done);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace Tavrin
