#pragma once

#include "core/completer.h"
#include "core/secure_store.h"

#include <QMap>

namespace Tavrin::Testing {

// A secure store in memory; `unreachable` makes every call fail as a locked or missing
// Secret Service would, and `silent` makes every call wait for ever, as one that hangs.
class InMemorySecureStore final : public SecureStore
{
public:
    QMap<QString, QString> entries;
    bool unreachable = false;
    bool silent = false;
    int calls = 0;

    QCoro::Task<std::optional<QString>> read(QString entry) override
    {
        co_await answer();
        if (!entries.contains(entry))
            co_return std::nullopt;
        co_return entries.value(entry);
    }
    QCoro::Task<> write(QString entry, QString value) override
    {
        co_await answer();
        entries.insert(entry, value);
    }
    QCoro::Task<> remove(QString entry) override
    {
        co_await answer();
        entries.remove(entry);
    }

private:
    QCoro::Task<> answer()
    {
        ++calls;
        if (unreachable)
            throw SecureStoreException("cofre indisponível");
        if (silent)
            co_await Completer<>();
    }
};

} // namespace Tavrin::Testing
