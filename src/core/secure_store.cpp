#include "core/secure_store.h"

#include "core/completer.h"

#include <qt6keychain/keychain.h>

namespace Tavrin {

namespace {

QCoro::Task<> run(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QObject context;
    const Completer<> finished = completeOnSignal(&job, &QKeychain::Job::finished, &context);
    job.start();
    co_await finished;
}

[[noreturn]] void fail(const QKeychain::Job& job)
{
    throw SecureStoreException("cofre de credenciais indisponível: "
                               + job.errorString().toStdString());
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainStore::read(QString entry)
{
    QKeychain::ReadPasswordJob job(QString::fromLatin1(service));
    job.setKey(entry);
    co_await run(job);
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
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        fail(job);
}

} // namespace Tavrin
