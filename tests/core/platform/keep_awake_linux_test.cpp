// The logind sleep inhibitor against a stand-in for logind on a private session bus (the test
// runs under dbus-run-session). The stand-in answers Inhibit with the write end of a pipe and
// keeps the read end, so the test sees the inhibitor released as end-of-file.

#include "core/platform/keep_awake_linux.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace Tavrin {
namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");

// Exports Inhibit as a slot under logind's interface name. QDBusContext gives the slot access to
// the incoming message, which lets the reply wait until the test calls answer, so a test can act
// while the request is still pending.
class FakeLogind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogind(const QDBusConnection& bus) : _bus(bus) {}
    ~FakeLogind() override
    {
        if (_readEnd >= 0)
            ::close(_readEnd);
    }

    // The object is registered before the name, so a client that finds the service also finds the
    // object behind it. Returns false if either step fails.
    bool start()
    {
        return _bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                                   QDBusConnection::ExportAllSlots) &&
               _bus.registerService(logindService);
    }

    // Answers the last call with a fresh inhibitor descriptor.
    void answer()
    {
        if (_readEnd >= 0)
            ::close(_readEnd);
        int ends[2];
        // Non-blocking, so that a read while the inhibitor is held returns at once with an error.
        // Close-on-exec keeps a started program from inheriting an end and holding the pipe open.
        ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
        _readEnd = ends[0];
        // End-of-file comes only when no write end is left on this side either: the original is
        // closed on the next line and this copy goes when the function returns.
        const QDBusUnixFileDescriptor writeEnd(ends[1]); // holds a copy
        ::close(ends[1]);
        ASSERT_TRUE(_bus.send(_call.createReply(QVariant::fromValue(writeEnd))));
    }

    // End-of-file once every copy of the descriptor handed out is closed.
    bool inhibitorReleased() const
    {
        // Nothing is written to the pipe, so read gives -1 while a write end is open and 0 once
        // the last is closed.
        char byte;
        return ::read(_readEnd, &byte, 1) == 0;
    }

    QStringList arguments;
    int calls = 0;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode)
    {
        arguments = {what, who, why, mode};
        ++calls;
        // The empty descriptor returned below is not sent; the caller keeps waiting until answer
        // replies to the stored message.
        setDelayedReply(true);
        // The message belongs to the current call, so it is kept here for a reply after the slot
        // has returned.
        _call = message();
        return {};
    }

private:
    QDBusConnection _bus;
    QDBusMessage _call;
    int _readEnd = -1;
};

class SleepInhibitorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here also skips the test body, while TearDown still runs.
        if (qEnvironmentVariableIsEmpty("TAVRIN_PRIVATE_BUS"))
            GTEST_SKIP() << "needs the private session bus of dbus-run-session";
        ASSERT_TRUE(client.isConnected());
        ASSERT_TRUE(logindBus.isConnected());
    }

    void TearDown() override
    {
        // Qt keeps connections by name. Without this, the next test would get the old connection
        // back under the same name, with the service still registered on it.
        QDBusConnection::disconnectFromBus(logindBus.name());
        QDBusConnection::disconnectFromBus(client.name());
    }

    // Turns the inhibitor on and lets the stand-in see the call (still unanswered).
    void askAndWaitForTheCall(SleepInhibitor& inhibitor)
    {
        const int before = logind.calls;
        inhibitor.setActive(true);
        ASSERT_TRUE(QTest::qWaitFor([this, before] { return logind.calls == before + 1; }, 20'000));
        EXPECT_TRUE(inhibitor.isAsking());
    }

    // Each side on its own connection, so that calls really travel over the bus.
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    QDBusConnection logindBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("logind"));
    // Must stay below logindBus: members are initialised in the order of declaration, and this one
    // is built from that connection.
    FakeLogind logind{logindBus};
};

TEST_F(SleepInhibitorTest, HoldsTheSleepInhibitorWhileOnAndReleasesItWhenOff)
{
    ASSERT_TRUE(logind.start());
    SleepInhibitor inhibitor(client);
    askAndWaitForTheCall(inhibitor);
    inhibitor.setActive(true); // repeated: no second call
    EXPECT_EQ(logind.arguments,
              QStringList({"sleep", "Tavrin Code", "O agente está trabalhando", "block"}));

    logind.answer();
    ASSERT_TRUE(QTest::qWaitFor([&inhibitor] { return inhibitor.isHolding(); }, 20'000));
    // Destroys objects waiting on deleteLater, so the next check shows that the hold does not
    // depend on one of them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(logind.inhibitorReleased());
    EXPECT_EQ(logind.calls, 1);

    inhibitor.setActive(false);
    inhibitor.setActive(false);
    EXPECT_FALSE(inhibitor.isHolding());
    EXPECT_TRUE(QTest::qWaitFor([this] { return logind.inhibitorReleased(); }, 20'000));
}

TEST_F(SleepInhibitorTest, ADescriptorArrivingAfterTheInhibitorWasDroppedIsClosed)
{
    const struct
    {
        const char* label;
        // Takes the owning pointer by reference, so that a row can destroy the inhibitor and not
        // just switch it off.
        std::function<void(std::unique_ptr<SleepInhibitor>&)> drop;
    } cases[] = {
        {"turned off",
         [](std::unique_ptr<SleepInhibitor>& inhibitor) {
             inhibitor->setActive(false);
         }},
        {"destroyed",
         [](std::unique_ptr<SleepInhibitor>& inhibitor) {
             inhibitor.reset();
         }},
    };
    ASSERT_TRUE(logind.start());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        auto inhibitor = std::make_unique<SleepInhibitor>(client);
        askAndWaitForTheCall(*inhibitor);
        row.drop(inhibitor);
        // Answers only after the drop. The descriptor then arrives with nobody wanting it, and
        // unless it is closed the system would stay kept awake with no inhibitor left to release
        // it.
        logind.answer();
        EXPECT_TRUE(QTest::qWaitFor([this] { return logind.inhibitorReleased(); }, 20'000));
        // Null in the destroyed row, where the closed pipe is all there is to check.
        if (inhibitor) {
            EXPECT_FALSE(inhibitor->isAsking());
            EXPECT_FALSE(inhibitor->isHolding());
        }
    }
}

TEST_F(SleepInhibitorTest, WithoutLogindNothingIsHeldOrLeftPending)
{
    const struct
    {
        const char* label;
        // The second row names a connection that was never opened, which gives a disconnected
        // object on which calls fail.
        QDBusConnection bus;
    } cases[] = {
        {"no service on the bus", client},
        {"no bus", QDBusConnection(QStringLiteral("never-connected"))},
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !client.interface()->isServiceRegistered(logindService); }, 20'000));
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        SleepInhibitor inhibitor(row.bus);
        inhibitor.setActive(true);
        // Failure has to end the asking state as well, or the inhibitor would look pending
        // forever.
        EXPECT_TRUE(QTest::qWaitFor([&inhibitor] { return !inhibitor.isAsking(); }, 20'000));
        EXPECT_FALSE(inhibitor.isHolding());
        inhibitor.setActive(false);
    }
}

} // namespace
} // namespace Tavrin

#include "keep_awake_linux_test.moc"
