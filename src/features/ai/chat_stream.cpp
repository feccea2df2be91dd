/*
 * Turns a push-style model stream into values a coroutine can pull one by one. A ChatStream
 * subclass calls deliver() and deliverFailure(), whose signals the reader queues or records before
 * waking a suspended next(). The _finished flag closes the stream once, so later deliveries are
 * dropped.
 */
#include "features/ai/chat_stream.h"

namespace Tavrin::Ai {

void ChatStream::start()
{
    if (_started)
        return;
    _started = true;
    begin();
}

void ChatStream::cancel()
{
    if (_finished)
        return;
    _finished = true;
    abort();
}

bool ChatStream::deliver(ChatEvent value)
{
    if (_finished)
        return false;
    const bool last = std::holds_alternative<ChatDone>(value);
    if (last)
        _finished = true;
    // A receiver may delete this stream during the emit, so the guard is tested before _finished
    // is read.
    QPointer<ChatStream> self(this);
    emit event(value);
    return self && !_finished;
}

bool ChatStream::deliverFailure(std::exception_ptr error)
{
    if (_finished)
        return false;
    _finished = true;
    emit failed(std::move(error));
    return false;
}

ChatStreamReader::ChatStreamReader(std::unique_ptr<ChatStream> stream, QObject* parent)
    : QObject(parent), _stream(std::move(stream))
{
    connect(_stream.get(), &ChatStream::event, this, [this](const ChatEvent& value) {
        if (std::holds_alternative<ChatDone>(value))
            _ended = true;
        _queue.push_back(value);
        wake();
    });
    connect(_stream.get(), &ChatStream::failed, this, [this](std::exception_ptr error) {
        _failure = std::move(error);
        _ended = true;
        wake();
    });
    _stream->start();
}

ChatStreamReader::~ChatStreamReader()
{
    if (_stream)
        _stream->cancel();
    // A suspended next() must not stay suspended forever.
    if (_waiting)
        _waiting->complete();
}

void ChatStreamReader::cancel()
{
    _stream->cancel();
    _ended = true;
    wake();
}

void ChatStreamReader::wake()
{
    if (_waiting) {
        // The slot is cleared before completing, so a next() that resumes at once can store a new
        // waiter without losing it.
        Completer<> waiting = *_waiting;
        _waiting.reset();
        waiting.complete();
    }
}

QCoro::Task<std::optional<ChatEvent>> ChatStreamReader::next()
{
    QPointer<ChatStreamReader> self(this);
    while (true) {
        if (!_queue.empty()) {
            ChatEvent value = std::move(_queue.front());
            _queue.pop_front();
            if (std::holds_alternative<ChatDone>(value))
                co_return std::nullopt;
            co_return value;
        }
        // Checked only once the queue is empty, so events that came before a failure are handed
        // out first.
        if (_failure)
            std::rethrow_exception(_failure);
        if (_ended)
            co_return std::nullopt;
        Completer<> waiting;
        // There is one slot, so only one next() may be waiting at a time.
        _waiting = waiting;
        co_await waiting;
        if (!self)
            co_return std::nullopt;
    }
}

} // namespace Tavrin::Ai
