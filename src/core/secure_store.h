#pragma once

// The operating system's credential store, reduced to named text entries. The application
// uses the keychain-backed store; tests use an in-memory one.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace Tavrin {

class SecureStoreException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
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

} // namespace Tavrin
