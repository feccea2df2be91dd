#pragma once

// What the application asks of the native window that hosts it. The shell implements it per
// platform; without a host the calls do nothing.

namespace Tavrin {

class WindowHost
{
public:
    virtual ~WindowHost() = default;
    // Keep the computer from suspending while the application runs (the screen may still
    // turn off). A platform that cannot do it ignores the call.
    virtual void keepAwake(bool on) = 0;
};

class NoWindowHost final : public WindowHost
{
public:
    void keepAwake(bool) override {}
};

} // namespace Tavrin
