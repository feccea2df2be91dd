#pragma once

// The operating system's credential store, reduced to named text entries. The application
// uses the keychain-backed store (the command-line modes behind a time limit); tests use an
// in-memory one.

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace Tavrin {

class SecureStoreException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The store did not answer in time; the text is what the user is told.
class SecureStoreTimeoutException : public SecureStoreException
{
public:
    SecureStoreTimeoutException();
};

class SecureStore
{
public:
    virtual ~SecureStore() = default;
    // Nothing when the entry is absent; throws SecureStoreException when the store fails.
    virtual QCoro::Task<std::optional<QString>> read(QString entry) = 0;
    virtual QCoro::Task<> write(QString entry, QString value) = 0;
    virtual QCoro::Task<> remove(QString entry) = 0;
};

// QtKeychain: Windows Credential Manager, or the Secret Service on Linux. Never falls back
// to storing secrets in the clear.
class KeychainStore final : public SecureStore
{
public:
    static constexpr auto service = "Tavrin Code";

    QCoro::Task<std::optional<QString>> read(QString entry) override;
    QCoro::Task<> write(QString entry, QString value) override;
    QCoro::Task<> remove(QString entry) override;
};

// Passes calls on to another store and fails them with SecureStoreTimeoutException when that
// store has not answered within `limit`: a Secret Service that waits on an unlock prompt nobody
// sees, or that hangs, only fails when D-Bus gives up after 25 s. A call given up on still runs
// to its end in the background, so the other store must outlive it.
class TimeLimitedStore final : public SecureStore
{
public:
    static constexpr std::chrono::milliseconds defaultLimit{5000};

    explicit TimeLimitedStore(SecureStore& store, std::chrono::milliseconds limit = defaultLimit)
        : _store(store), _limit(limit)
    {}

    QCoro::Task<std::optional<QString>> read(QString entry) override;
    QCoro::Task<> write(QString entry, QString value) override;
    QCoro::Task<> remove(QString entry) override;

private:
    SecureStore& _store;
    std::chrono::milliseconds _limit;
};

} // namespace Tavrin
