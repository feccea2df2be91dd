#pragma once

// A one-shot result that a coroutine can await: an approval answer, a cancel signal, the end
// of a turn. The waiter is resumed from the event loop, never from inside complete(), so the
// code that completes it may go on safely even if the waiter then destroys things.

#include <QCoreApplication>
#include <QObject>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace Tavrin {

namespace detail {
template<typename T>
struct CompleterState
{
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    bool done = false;
};
struct Unit {};
} // namespace detail

template<typename T = void>
class Completer
{
    using Value = std::conditional_t<std::is_void_v<T>, detail::Unit, T>;
    using State = detail::CompleterState<Value>;

public:
    Completer() : _state(std::make_shared<State>()) {}

    bool isCompleted() const { return _state->done; }

    template<typename U = T>
        requires(!std::is_void_v<U>)
    void complete(U value)
    {
        if (_state->done)
            return;
        _state->value = std::move(value);
        finish();
    }

    template<typename U = T>
        requires std::is_void_v<U>
    void complete()
    {
        if (_state->done)
            return;
        _state->value = detail::Unit{};
        finish();
    }

    void fail(std::exception_ptr error)
    {
        if (_state->done)
            return;
        _state->error = std::move(error);
        finish();
    }

    auto operator co_await() const
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
            T await_resume()
            {
                if (state->error)
                    std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<T>)
                    return std::move(*state->value);
            }
        };
        return Awaiter{_state};
    }

private:
    void finish()
    {
        _state->done = true;
        if (auto waiter = std::exchange(_state->waiter, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); },
                Qt::QueuedConnection);
        }
    }

    std::shared_ptr<State> _state;
};

// A completer that completes on the next emission of `signal` (arguments ignored). Connect it
// before starting what emits, so an emission that happens at once is not missed. The
// connection ends with `context`.
template<typename Object, typename Signal>
Completer<> completeOnSignal(Object* object, Signal signal, QObject* context)
{
    Completer<> fired;
    QObject::connect(object, signal, context, [fired]() mutable { fired.complete(); });
    return fired;
}

} // namespace Tavrin
