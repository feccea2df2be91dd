/*
 * Two one-shot timers note which limit ran out and cancel the reader; the reason then surfaces
 * only through check(), as an exception.
 */
#include "features/agent/turn_limits.h"

#include "features/ai/ai_exception.h"

namespace Tavrin::Agent {

TurnLimits::TurnLimits(Ai::ChatStreamReader& reader, std::chrono::milliseconds silence,
                       std::chrono::milliseconds overall)
    : _silenceLimit(silence)
{
    _silence.setSingleShot(true);
    _overall.setSingleShot(true);
    QObject::connect(&_silence, &QTimer::timeout, &reader, [this, &reader] {
        // The reason is stored before cancel(), so whatever cancel() runs at once can already find
        // it through check().
        _hit = QStringLiteral("o modelo parou de responder");
        reader.cancel();
    });
    QObject::connect(&_overall, &QTimer::timeout, &reader, [this, &reader] {
        _hit = QStringLiteral("a resposta passou do tempo limite");
        reader.cancel();
    });
    _silence.start(silence);
    _overall.start(overall);
}

void TurnLimits::check() const
{
    if (_hit)
        throw Ai::AiNetworkException(*_hit);
}

} // namespace Tavrin::Agent
