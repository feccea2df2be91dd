#pragma once

// The Linux side of KeepAwake. logind answers Inhibit with a file descriptor that keeps the
// inhibitor in force until it is closed, so holding the descriptor is holding the inhibitor.

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace Tavrin {

class SleepInhibitor final : public QObject
{
    Q_OBJECT
public:
    // The system bus, reached only when the inhibitor is first wanted (start-up does not
    // wait for a bus the user may never need).
    SleepInhibitor() = default;
    // Tests pass a private bus with a stand-in for logind.
    explicit SleepInhibitor(const QDBusConnection& bus, QObject* parent = nullptr);
    ~SleepInhibitor() override;

    // Asks logind without waiting; an absent bus or service, or a refusal, leaves the computer
    // free to sleep. Repeating the current value does nothing.
    void setActive(bool on);

    bool isHolding() const { return _descriptor >= 0; }
    bool isAsking() const { return _asking; }

private:
    void _ask();
    void _answered(int descriptor);
    void _release();

    std::optional<QDBusConnection> _bus;
    bool _wanted = false;
    bool _asking = false;
    int _descriptor = -1;
};

} // namespace Tavrin
