#pragma once

// Splits a server-sent-events byte stream into the payloads of its data events. Fed with
// arbitrary pieces of the stream (a piece may end inside a UTF-8 character or between "\r"
// and "\n"); each complete line is checked as strict UTF-8. An event still incomplete is held
// up to a limit, so an endless line cannot fill memory.

#include <QByteArrayView>
#include <QtGlobal>

#include <functional>
#include <string>
#include <string_view>

namespace Tavrin::Ai {

class SseParser
{
public:
    // Returns false to stop reading (the payload ended the stream).
    using Sink = std::function<bool(std::string_view payload)>;

    // Far above any real event (a whole answer is a few hundred kilobytes).
    static constexpr qsizetype defaultMaxEventBytes = 16 * 1024 * 1024;

    // maxEventBytes: the most an incomplete event may hold (its data lines and the line
    // being read).
    explicit SseParser(qsizetype maxEventBytes = defaultMaxEventBytes)
        : _maxEventBytes(maxEventBytes)
    {}

    // Returns false once the sink asked to stop; nothing after that point is looked at.
    // Throws InvalidResponseException on malformed UTF-8, and AiHttpException when an event
    // grows past the limit.
    bool feed(QByteArrayView bytes, const Sink& sink);
    // The input ended: a last unterminated line and still-pending data are delivered.
    bool finish(const Sink& sink);

private:
    bool line(std::string_view text, const Sink& sink);
    bool flush(const Sink& sink);
    void holdMore(std::size_t bytes) const;

    qsizetype _maxEventBytes;
    std::string _partialLine;
    std::string _pending;
    bool _hasPending = false;
    bool _afterCarriageReturn = false;
};

} // namespace Tavrin::Ai
