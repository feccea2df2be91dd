#pragma once

// The user's OpenRouter API key in the secure store.

#include "core/secure_store.h"

#include <optional>

namespace Tavrin::Ai {

class KeyStore
{
public:
    static constexpr auto entry = "openrouter_api_key";

    explicit KeyStore(SecureStore& store) : _store(store) {}

    // A store that cannot be reached counts as no key. One that does not answer in time
    // throws SecureStoreTimeoutException, so that the user learns why no account shows.
    QCoro::Task<std::optional<QString>> read();
    QCoro::Task<> write(QString key);
    QCoro::Task<> remove();

private:
    SecureStore& _store;
};

} // namespace Tavrin::Ai
