#pragma once

// Cuts a model turn short when the model stays silent too long (keep-alive comments count as
// silence) or the whole turn runs too long: the stream is cancelled, and the turn then ends as a
// network failure that says which limit it hit. Lives beside the stream it watches.

#include "features/ai/chat_stream.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace Tavrin::Agent {

class TurnLimits
{
public:
    TurnLimits(Ai::ChatStreamReader& reader, std::chrono::milliseconds silence,
               std::chrono::milliseconds overall);

    // The stream gave an event: the silence starts again.
    void heard() { _silence.start(_silenceLimit); }
    // Throws Ai::AiNetworkException when a limit cut the turn short.
    void check() const;

private:
    std::chrono::milliseconds _silenceLimit;
    std::optional<QString> _hit;
    QTimer _silence;
    QTimer _overall;
};

} // namespace Tavrin::Agent
