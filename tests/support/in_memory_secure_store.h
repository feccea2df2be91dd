#pragma once

#include "core/secure_store.h"

#include <QMap>

namespace Tavrin::Testing {

// A secure store in memory; `unreachable` makes every call fail as a locked or missing
// Secret Service would.
class InMemorySecureStore final : public SecureStore
{
public:
    QMap<QString, QString> entries;
    bool unreachable = false;
    int calls = 0;

    QCoro::Task<std::optional<QString>> read(QString entry) override
    {
        check();
        if (!entries.contains(entry))
            co_return std::nullopt;
        co_return entries.value(entry);
    }
    QCoro::Task<> write(QString entry, QString value) override
    {
        check();
        entries.insert(entry, value);
        co_return;
    }
    QCoro::Task<> remove(QString entry) override
    {
        check();
        entries.remove(entry);
        co_return;
    }

private:
    void check()
    {
        ++calls;
        if (unreachable)
            throw SecureStoreException("cofre indisponível");
    }
};

} // namespace Tavrin::Testing
