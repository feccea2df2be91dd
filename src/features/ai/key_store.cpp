/*
 * Reads, saves and deletes one secret under a fixed entry name, turning an unreachable store or an
 * empty value into no key when reading; write() and remove() let store failures reach the caller.
 */
#include "features/ai/key_store.h"

#include <QLoggingCategory>

namespace Tavrin::Ai {

namespace {
Q_LOGGING_CATEGORY(lcKeyStore, "tavrin.ai.keystore")
}

QCoro::Task<std::optional<QString>> KeyStore::read()
{
    try {
        std::optional<QString> key = co_await _store.read(QString::fromLatin1(entry));
        if (key && key->isEmpty())
            co_return std::nullopt;
        co_return key;
    } catch (const SecureStoreTimeoutException&) {
        // Caught first so that the general handler below cannot turn a timeout into no key.
        throw;
    } catch (const SecureStoreException& error) {
        qCWarning(lcKeyStore) << error.what();
        co_return std::nullopt;
    }
}

QCoro::Task<> KeyStore::write(QString key)
{
    co_await _store.write(QString::fromLatin1(entry), std::move(key));
}

QCoro::Task<> KeyStore::remove()
{
    co_await _store.remove(QString::fromLatin1(entry));
}

} // namespace Tavrin::Ai
