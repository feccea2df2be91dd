#pragma once

// A value loaded once per process (assets such as the model catalogue). A failed load stays
// failed: every later read throws the same failure again.

#include <exception>
#include <optional>

namespace Tavrin {

template<typename T>
class LoadOnce
{
public:
    template<typename Load>
    explicit LoadOnce(Load&& load)
    {
        try {
            _value.emplace(load());
        } catch (...) {
            _failure = std::current_exception();
        }
    }

    const T& get() const
    {
        if (_failure)
            std::rethrow_exception(_failure);
        return *_value;
    }

private:
    std::optional<T> _value;
    std::exception_ptr _failure;
};

} // namespace Tavrin
