#pragma once

#include "core/window_host.h"

#include <QList>

namespace Tavrin::Testing {

// Records every keep-awake call the application makes.
class RecordingWindowHost final : public WindowHost
{
public:
    QList<bool> keepAwakeCalls;
    void keepAwake(bool on) override { keepAwakeCalls.append(on); }
};

} // namespace Tavrin::Testing
