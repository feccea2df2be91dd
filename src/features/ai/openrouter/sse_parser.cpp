/*
 * Cuts the bytes into lines, joins an event's data lines into one payload and hands it to the sink
 * at the blank line that ends the event. Between calls the unfinished line waits in _partialLine
 * and the finished data lines in _pending. A false from the sink passes up through flush() and
 * line() to feed(), which stops there.
 */
#include "features/ai/openrouter/sse_parser.h"

#include "core/http_text.h"
#include "features/ai/ai_exception.h"

namespace Tavrin::Ai {

bool SseParser::feed(QByteArrayView bytes, const Sink& sink)
{
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    if (p == end)
        return true;
    // The "\r" that ended the last piece already closed its line. A "\n" arriving now belongs to
    // it; read alone it would pass for a blank line and end the event too early.
    if (_afterCarriageReturn && *p == '\n')
        ++p;
    _afterCarriageReturn = false;
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\n' && *stop != '\r')
            ++stop;
        if (stop == end) {
            holdMore(stop - p);
            _partialLine.append(p, stop - p);
            return true;
        }
        bool goOn = true;
        if (_partialLine.empty()) {
            goOn = line(std::string_view(p, stop - p), sink);
        } else {
            holdMore(stop - p);
            _partialLine.append(p, stop - p);
            const std::string whole = std::move(_partialLine);
            _partialLine.clear();
            goOn = line(whole, sink);
        }
        if (!goOn)
            return false;
        if (*stop == '\r') {
            if (stop + 1 == end) {
                _afterCarriageReturn = true;
                return true;
            }
            if (stop[1] == '\n')
                ++stop;
        }
        p = stop + 1;
    }
    return true;
}

bool SseParser::finish(const Sink& sink)
{
    if (!_partialLine.empty()) {
        const std::string last = std::move(_partialLine);
        _partialLine.clear();
        if (!line(last, sink))
            return false;
    }
    return flush(sink);
}

bool SseParser::line(std::string_view text, const Sink& sink)
{
    if (!isValidUtf8(QByteArrayView(text.data(), qsizetype(text.size()))))
        throw InvalidResponseException("o fluxo recebido não é UTF-8 válido");
    if (text.empty())
        return flush(sink);
    if (text.front() == ':' || !text.starts_with("data:"))
        return true;
    text.remove_prefix(5);
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // The extra byte is the newline that joins data lines: "a" and "b" are held as "a\nb".
    holdMore(text.size() + (_hasPending ? 1 : 0));
    if (_hasPending)
        _pending.push_back('\n');
    _pending.append(text);
    // Set even for empty text, so a bare "data:" line still makes an event, with an empty payload.
    _hasPending = true;
    return true;
}

void SseParser::holdMore(std::size_t bytes) const
{
    if (_partialLine.size() + _pending.size() + bytes <= std::size_t(_maxEventBytes))
        return;
    const QString limit = _maxEventBytes % (1024 * 1024) == 0
                              ? QStringLiteral("%1 MB").arg(_maxEventBytes >> 20)
                              : QStringLiteral("%1 bytes").arg(_maxEventBytes);
    const QString message =
        QStringLiteral("resposta do modelo grande demais: um evento do fluxo passou de ") + limit;
    throw AiHttpException(0, message);
}

bool SseParser::flush(const Sink& sink)
{
    if (!_hasPending)
        return true;
    // The state is reset before the sink runs, so a sink that throws leaves no old event behind.
    const std::string payload = std::move(_pending);
    _pending.clear();
    _hasPending = false;
    return sink(payload);
}

} // namespace Tavrin::Ai
