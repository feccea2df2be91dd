/*
 * Loads and saves the open folder's conversation through the store, with one timer for repeating a
 * failed save. save() takes a snapshot and hands it to store(), which notes the outcome in
 * _saveFailed. While that flag is set, retryLater() can start the timer, whose timeout calls
 * save() again. After a load or a save, the result reaches the chat only if the keeper still
 * exists and the same folder is open.
 */
#include "features/agent/conversation_keeper.h"

#include "features/agent/error_log.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace Tavrin::Agent {

namespace {

Q_LOGGING_CATEGORY(lcChat, "tavrin.agent.chat")

} // namespace

ConversationKeeper::ConversationKeeper(ConversationStore* store, ErrorLog* log, Chat chat,
                                       QObject* parent)
    : QObject(parent), _store(store), _log(log), _chat(std::move(chat))
{
    // Starts out completed, so whenRestored() does not wait when no restore was asked for.
    _restoring.complete();
    _retry = new QTimer(this);
    _retry->setSingleShot(true);
    _retry->setInterval(1000);
    connect(_retry, &QTimer::timeout, this, [this] {
        // Another save may have succeeded since the timer started, so the flag is read again here.
        if (!_saveFailed)
            return;
        if (const std::optional<QString> folder = _chat.folder())
            save(*folder);
    });
}

void ConversationKeeper::restore(QString folder, Apply apply)
{
    // Releases whoever waits on the earlier restore, because the next line replaces the completer
    // they hold.
    _restoring.complete();
    _restoring = Completer<>();
    QTimer::singleShot(0, this, [this, folder, apply] { _read(folder, apply); });
}

QCoro::Task<> ConversationKeeper::whenRestored()
{
    // A copy, so a restore() made during the wait does not change which completer is awaited.
    const Completer<> restoring = _restoring;
    co_await restoring;
}

QCoro::Task<> ConversationKeeper::_read(QString folder, Apply apply)
{
    QPointer<ConversationKeeper> self(this);
    Completer<> finished = _restoring;
    const auto done = qScopeGuard([finished]() mutable { finished.complete(); });
    if (!_store)
        co_return;
    try {
        SavedConversation saved = co_await _store->load(folder);
        // The keeper is tested first, since _chat is a member and gone with it.
        if (!self || _chat.folder() != folder)
            co_return;
        apply(std::move(saved));
    } catch (const std::exception& error) {
        qCWarning(lcChat) << "conversation not restored:" << error.what();
    }
}

QCoro::Task<> ConversationKeeper::save(QString folder)
{
    if (!_store || _chat.folder() != folder)
        co_return;
    // Named, not a braced temporary: GCC 12 destroys such a temporary twice inside co_await.
    SavedConversation conversation = _chat.conversation();
    co_await store(folder, std::move(conversation));
}

QCoro::Task<> ConversationKeeper::store(QString folder, SavedConversation conversation)
{
    if (!_store)
        co_return;
    QPointer<ConversationKeeper> self(this);
    std::optional<QString> failure;
    try {
        co_await _store->save(folder, std::move(conversation));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure)
        qCWarning(lcChat) << "conversation not saved:" << *failure;
    // The log belongs to whoever owns the chat and may be gone with it.
    if (!self)
        co_return;
    if (failure && _log)
        _log->write(QStringLiteral("conversa não salva: ") + *failure);
    if (_chat.folder() != folder)
        co_return;
    _saveFailed = failure.has_value();
    // Showing the failure is no change worth another try.
    if (_chat.showSaveResult(failure))
        _retry->stop();
}

QCoro::Task<> ConversationKeeper::clear(QString folder)
{
    if (_store)
        co_await _store->clear(folder);
}

void ConversationKeeper::retryLater()
{
    // A running timer is left alone, so steady changes cannot push the try back: changes at 0, 300
    // and 900 ms lead to one try at 1000 ms.
    if (_saveFailed && _chat.folder() && !_retry->isActive())
        _retry->start();
}

void ConversationKeeper::forgetFailedSave()
{
    _saveFailed = false;
    _retry->stop();
}

} // namespace Tavrin::Agent
