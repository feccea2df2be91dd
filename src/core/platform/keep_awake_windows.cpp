#include "core/platform/keep_awake.h"

#include <windows.h>

namespace Tavrin {

class KeepAwake::Platform
{
public:
    bool on = false;
};

KeepAwake::KeepAwake() : _platform(std::make_unique<Platform>()) {}

// The execution state belongs to the thread that set it, so it is cleared here on the same
// (UI) thread.
KeepAwake::~KeepAwake()
{
    if (_platform->on)
        SetThreadExecutionState(ES_CONTINUOUS);
}

void KeepAwake::keepAwake(bool on)
{
    if (on == _platform->on)
        return;
    _platform->on = on;
    SetThreadExecutionState(on ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}

} // namespace Tavrin
