/*
 * Holds a logind sleep inhibitor by keeping its file descriptor open. setActive records the wish
 * and either drops the descriptor or sends an asynchronous Inhibit call, whose reply comes back
 * through _answered. The wish can change while a call is under way, so the reply is judged by the
 * wish at that moment, and _asking keeps a second call from starting meanwhile. KeepAwake only
 * forwards to this object.
 */
#include "core/platform/keep_awake_linux.h"
#include "core/platform/keep_awake.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>
#include <QPointer>

#include <unistd.h>

#include <utility>

namespace Tavrin {

namespace {

Q_LOGGING_CATEGORY(lcPlatform, "tavrin.platform")

void closeDescriptor(int descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
}

} // namespace

SleepInhibitor::SleepInhibitor(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), _bus(bus)
{}

SleepInhibitor::~SleepInhibitor()
{
    _release();
}

void SleepInhibitor::setActive(bool on)
{
    if (on == _wanted)
        return;
    _wanted = on;
    if (!on)
        _release();
    else if (!_asking && !isHolding()) // an answer still on its way will be kept
        _ask();
}

void SleepInhibitor::_ask()
{
    if (!_bus)
        _bus = QDBusConnection::systemBus();
    // A call on a connection that never reached a bus would never be answered.
    if (!_bus->isConnected()) {
        // _wanted stays true here, so the next attempt comes only after setActive(false) and then
        // setActive(true).
        qCDebug(lcPlatform) << "no sleep inhibitor: no bus" << _bus->lastError().message();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Tavrin Code")
         << QStringLiteral("O agente está trabalhando") << QStringLiteral("block");
    _asking = true;
    // The watcher outlives this object when it is destroyed mid-call, so that the late
    // descriptor is still closed as soon as it arrives.
    auto* watcher = new QDBusPendingCallWatcher(_bus->asyncCall(call));
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
            [self = QPointer<SleepInhibitor>(this)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                // A refused call leaves -1, which reads as not holding and which closeDescriptor
                // skips. On success takeFileDescriptor passes ownership to this code, which must
                // then close it.
                int descriptor = -1;
                if (reply.isError())
                    qCDebug(lcPlatform) << "no sleep inhibitor:" << reply.error().message();
                else
                    descriptor = reply.value().takeFileDescriptor();
                if (self)
                    self->_answered(descriptor);
                else
                    closeDescriptor(descriptor);
            });
}

void SleepInhibitor::_answered(int descriptor)
{
    _asking = false;
    // On, off, on during one call keeps the single answer; on, off closes it on arrival, since
    // _release had nothing to close yet.
    if (_wanted && !isHolding())
        _descriptor = descriptor;
    else
        closeDescriptor(descriptor);
}

void SleepInhibitor::_release()
{
    // Resetting to -1 keeps a second release, such as the destructor's after setActive(false),
    // from closing a number the system may have reused.
    closeDescriptor(std::exchange(_descriptor, -1));
}

class KeepAwake::Platform
{
public:
    SleepInhibitor inhibitor;
};

KeepAwake::KeepAwake() : _platform(std::make_unique<Platform>()) {}

KeepAwake::~KeepAwake() = default;

void KeepAwake::keepAwake(bool on)
{
    _platform->inhibitor.setActive(on);
}

} // namespace Tavrin
