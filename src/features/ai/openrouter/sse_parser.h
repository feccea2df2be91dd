#pragma once

// Splits a server-sent-events byte stream into the payloads of its data events. Fed with
// arbitrary pieces of the stream (a piece may end inside a UTF-8 character or between "\r"
// and "\n"); each complete line is checked as strict UTF-8.

#include <QByteArrayView>

#include <functional>
#include <string>
#include <string_view>

namespace Tavrin::Ai {

class SseParser
{
public:
    // Returns false to stop reading (the payload ended the stream).
    using Sink = std::function<bool(std::string_view payload)>;

    // Returns false once the sink asked to stop; nothing after that point is looked at.
    // Throws InvalidResponseException on malformed UTF-8.
    bool feed(QByteArrayView bytes, const Sink& sink);
    // The input ended: a last unterminated line and still-pending data are delivered.
    bool finish(const Sink& sink);

private:
    bool line(std::string_view text, const Sink& sink);
    bool flush(const Sink& sink);

    std::string _partialLine;
    std::string _pending;
    bool _hasPending = false;
    bool _afterCarriageReturn = false;
};

} // namespace Tavrin::Ai
