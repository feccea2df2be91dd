#pragma once

// Runs a blocking step (a file read, a folder listing, a synced write) on the global thread
// pool. startInBackground hands back its future; inBackground awaits it and resumes the
// caller from the event loop on its own thread, never from inside the call, with the step's
// value or its exception. The step must not touch objects that live on the application thread.

#include "core/completer.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <type_traits>

namespace Tavrin {

template<typename Work, typename T = std::invoke_result_t<Work>>
QFuture<T> startInBackground(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

template<typename Work, typename T = std::invoke_result_t<Work>>
QCoro::Task<T> inBackground(Work work)
{
    QFuture<T> future = startInBackground(std::move(work));
    const auto watcher = std::make_unique<QFutureWatcher<T>>();
    Completer<> finished;
    QObject::connect(watcher.get(), &QFutureWatcherBase::finished, watcher.get(),
                     [finished]() mutable { finished.complete(); });
    watcher->setFuture(future);
    co_await finished;
    // Both rethrow the step's exception.
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        co_return future.result();
}

} // namespace Tavrin
