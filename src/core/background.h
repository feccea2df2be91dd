#pragma once

// Runs a blocking step (a file read or a synced write) on the global thread pool and resumes
// the awaiting coroutine on the application thread, with the step's value or its exception.
// The step must not touch objects that live on the application thread.

#include "core/completer.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <type_traits>

namespace Tavrin {

template<typename Work, typename T = std::invoke_result_t<Work>>
QCoro::Task<T> inBackground(Work work)
{
    Completer<T> result;
    QThreadPool::globalInstance()->start([result, work = std::move(work)]() mutable {
        std::exception_ptr error;
        if constexpr (std::is_void_v<T>) {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [result, error]() mutable {
                    if (error)
                        result.fail(error);
                    else
                        result.complete();
                },
                Qt::QueuedConnection);
        } else {
            std::optional<T> value;
            try {
                value.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [result, error, value = std::move(value)]() mutable {
                    if (error)
                        result.fail(error);
                    else
                        result.complete(std::move(*value));
                },
                Qt::QueuedConnection);
        }
    });
    co_return co_await result;
}

} // namespace Tavrin
