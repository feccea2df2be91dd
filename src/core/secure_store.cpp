/*
 * Runs QtKeychain jobs as coroutines and turns their outcome into values or exceptions. Each
 * KeychainStore method keeps its job in its own coroutine frame, awaits run and then inspects the
 * job's error; for read and remove a missing entry is a normal answer. TimeLimitedStore starts the
 * same call on another store and puts a limit on the wait.
 */
#include "core/secure_store.h"

#include "core/completer.h"
#include "core/time_limit.h"

#include <QTimer>

#include <qt6keychain/keychain.h>

#include <exception>
#include <type_traits>

namespace Tavrin {

namespace {

QCoro::Task<> run(QKeychain::Job& job)
{
    // The job is a local of the calling coroutine, so QtKeychain must not delete it on finishing;
    // the caller still reads its error and text.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QObject context;
    // Connected before start, so that the signal cannot be missed.
    const Completer<> finished = completeOnSignal(&job, &QKeychain::Job::finished, &context);
    job.start();
    co_await finished;
}

[[noreturn]] void fail(const QKeychain::Job& job)
{
    throw SecureStoreException("cofre de credenciais indisponível: "
                               + job.errorString().toStdString());
}

template<typename T>
QCoro::Task<T> limited(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    return withinLimit(std::move(task), limit,
                       [] { return std::make_exception_ptr(SecureStoreTimeoutException()); });
}

} // namespace

SecureStoreTimeoutException::SecureStoreTimeoutException()
    : SecureStoreException("O cofre de senhas do sistema não respondeu.")
{}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString entry)
{
    QKeychain::ReadPasswordJob job(QString::fromLatin1(service));
    job.setKey(entry);
    co_await run(job);
    // Tested before the general check, because QtKeychain reports a missing entry as an error too.
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        fail(job);
    co_return job.textData();
}

QCoro::Task<> KeychainStore::write(QString entry, QString value)
{
    QKeychain::WritePasswordJob job(QString::fromLatin1(service));
    job.setKey(entry);
    job.setTextData(value);
    co_await run(job);
    if (job.error() != QKeychain::NoError)
        fail(job);
}

QCoro::Task<> KeychainStore::remove(QString entry)
{
    QKeychain::DeletePasswordJob job(QString::fromLatin1(service));
    job.setKey(entry);
    co_await run(job);
    // Removing an absent entry counts as done, so a removal can be repeated.
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        fail(job);
}

QCoro::Task<std::optional<QString>> TimeLimitedStore::read(QString entry)
{
    // This is no coroutine itself: the entry moves into the inner call's by-value parameter, so
    // nothing refers to this function's arguments after it returns.
    return limited(_store.read(std::move(entry)), _limit);
}

QCoro::Task<> TimeLimitedStore::write(QString entry, QString value)
{
    return limited(_store.write(std::move(entry), std::move(value)), _limit);
}

QCoro::Task<> TimeLimitedStore::remove(QString entry)
{
    return limited(_store.remove(std::move(entry)), _limit);
}

} // namespace Tavrin
