#pragma once

// Keeps the computer from suspending while the application asks for it, with the system's own
// means: the thread execution state on Windows, a logind "sleep" inhibitor on Linux. The
// screen may still turn off. Create and use it on the UI thread.

#include "core/window_host.h"

#include <memory>

namespace Tavrin {

class KeepAwake final : public WindowHost
{
public:
    KeepAwake();
    ~KeepAwake() override;
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    void keepAwake(bool on) override;

private:
    class Platform;
    std::unique_ptr<Platform> _platform;
};

} // namespace Tavrin
