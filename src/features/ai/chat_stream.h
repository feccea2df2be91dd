#pragma once

// A streamed model answer. It emits events in order and ends with ChatDone or one failure;
// cancel() aborts the request and nothing more is emitted. Nothing is sent before start().

#include "features/ai/chat_types.h"

#include "core/completer.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace Tavrin::Ai {

class ChatStream : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void start();
    void cancel();
    bool isFinished() const { return _finished; }

signals:
    void event(const Tavrin::Ai::ChatEvent& event);
    void failed(std::exception_ptr error);

protected:
    virtual void begin() = 0;
    virtual void abort() = 0;

    // Both return false when the stream is over (finished, failed or cancelled) or this object
    // was destroyed by a receiver, so the caller must stop touching it.
    bool deliver(ChatEvent event);
    bool deliverFailure(std::exception_ptr error);

private:
    bool _started = false;
    bool _finished = false;
};

// Pulls the events of a stream from a coroutine:
//     ChatStreamReader reader(provider->chat(request));
//     while (auto event = co_await reader.next()) { ... }
// next() gives std::nullopt after ChatDone and rethrows the stream's failure.
class ChatStreamReader : public QObject
{
    Q_OBJECT
public:
    explicit ChatStreamReader(std::unique_ptr<ChatStream> stream, QObject* parent = nullptr);
    ~ChatStreamReader() override;

    QCoro::Task<std::optional<ChatEvent>> next();
    void cancel();

private:
    void wake();

    std::unique_ptr<ChatStream> _stream;
    std::deque<ChatEvent> _queue;
    std::exception_ptr _failure;
    bool _ended = false;
    std::optional<Completer<>> _waiting;
};

} // namespace Tavrin::Ai
