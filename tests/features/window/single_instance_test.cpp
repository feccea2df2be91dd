#include "features/window/single_instance.h"

#include "features/workspace/recent_folders_controller.h"
#include "features/workspace/workspace_controller.h"
#include "support/in_memory_preferences.h"
#include "support/qt_printers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace Tavrin::Window {
namespace {

using namespace std::chrono_literals;

QString uniqueName()
{
    return QStringLiteral("tavrin-code-test-") +
           QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QByteArray header(quint32 length)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(length, bytes.data());
    return bytes;
}

QByteArray frame(const QByteArray& body)
{
    return header(quint32(body.size())) + body;
}

// The hand-over blocks, so it runs on another thread while this one serves.
bool handOverWhileServing(const QString& folder, const QString& name)
{
    auto handedOver = std::async(std::launch::async, [folder, name] {
        return handOverToRunningInstance(folder, 20'000, name);
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&handedOver] { return handedOver.wait_for(0s) == std::future_status::ready; }, 30'000));
    return handedOver.get();
}

class SingleInstanceTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    const QString name = uniqueName();
    SingleInstanceServer server{name};
    QSignalSpy opened{&server, &SingleInstanceServer::openFolderRequested};
    QSignalSpy activated{&server, &SingleInstanceServer::activateRequested};
};

TEST_F(SingleInstanceTest, HandsTheFolderToTheRunningInstance)
{
    const QString folder = QStringLiteral("/home/ana/projetos/café");
    EXPECT_TRUE(handOverWhileServing(folder, name));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), folder);
    EXPECT_EQ(activated.size(), 0);

    EXPECT_TRUE(handOverWhileServing(QString(), name));
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(SingleInstanceTest, AnswersOnlyWellFormedMessages)
{
    const QByteArray atLimit(SingleInstanceServer::maxMessageBytes, 'a');
    const struct
    {
        const char* label;
        QByteArray sent;
        bool answered;
    } cases[] = {
        {"a folder", frame("/tmp/projeto"), true},
        {"at the size limit", frame(atLimit), true},
        {"over the size limit", header(quint32(SingleInstanceServer::maxMessageBytes) + 1), false},
        {"invalid UTF-8", frame("/tmp/\xff\xfe"), false},
        {"more than one message", frame("/tmp/a") + frame("/tmp/b"), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        opened.clear();
        QLocalSocket peer;
        peer.connectToServer(name);
        ASSERT_TRUE(QTest::qWaitFor(
            [&peer] { return peer.state() == QLocalSocket::ConnectedState; }, 20'000));
        peer.write(row.sent);
        // The instance closes the connection after answering or dropping.
        ASSERT_TRUE(QTest::qWaitFor(
            [&peer] { return peer.state() == QLocalSocket::UnconnectedState; }, 20'000));
        EXPECT_EQ(peer.readAll(), row.answered ? QByteArray("ok") : QByteArray());
        EXPECT_EQ(opened.size(), row.answered ? 1 : 0);
    }
    EXPECT_EQ(activated.size(), 0);
}

TEST(SingleInstance, WithoutARunningInstanceTheHandOverFailsAtOnce)
{
    QDeadlineTimer waited(60s);
    EXPECT_FALSE(handOverToRunningInstance(QStringLiteral("/tmp"), 60'000, uniqueName()));
    // Well before the timeout: a start without another instance must not wait for it.
    EXPECT_GT(waited.remainingTime(), 30'000);
}

TEST(SingleInstance, ANameHeldByALiveInstanceIsNotTaken)
{
    const QString name = uniqueName();
    SingleInstanceServer first(name);
    ASSERT_TRUE(first.listen());
    SingleInstanceServer second(name);
    EXPECT_FALSE(second.listen());
    QSignalSpy opened(&first, &SingleInstanceServer::openFolderRequested);
    EXPECT_TRUE(handOverWhileServing(QStringLiteral("/tmp"), name));
    EXPECT_EQ(opened.size(), 1);
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceIsReplaced)
{
#ifdef Q_OS_UNIX
    // What a crashed instance leaves: a bound socket file nobody listens on.
    const QString name = uniqueName();
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));

    SingleInstanceServer server(name);
    ASSERT_TRUE(server.listen());
    QSignalSpy opened(&server, &SingleInstanceServer::openFolderRequested);
    EXPECT_TRUE(handOverWhileServing(QStringLiteral("/tmp"), name));
    EXPECT_EQ(opened.size(), 1);
#else
    GTEST_SKIP() << "only Unix sockets outlive their process";
#endif
}

TEST(SingleInstance, EachUserHasAName)
{
    const QByteArray user = qgetenv("USER");
    const QString mine = singleInstanceServerName();
    qputenv("USER", user + "-outra");
    const QString theirs = singleInstanceServerName();
    if (user.isNull())
        qunsetenv("USER");
    else
        qputenv("USER", user);
    EXPECT_NE(mine, theirs);
}

class OpenFolderFromOtherInstanceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(root.path()).mkdir("projeto"));
        QFile file(root.filePath("arquivo.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QDir::setCurrent(root.path()));
    }
    void TearDown() override { QDir::setCurrent(previousCurrent); }

    const QString previousCurrent = QDir::currentPath();
    QTemporaryDir root;
};

TEST_F(OpenFolderFromOtherInstanceTest, OpensOnlyAnExistingFolderWithNothingUnsaved)
{
    const QString project = QFileInfo(root.path()).canonicalFilePath() + "/projeto";
    const struct
    {
        const char* label;
        QString path;
        bool unsaved;
        std::optional<QString> opened;
    } cases[] = {
        {"existing folder, in absolute form", "projeto", false, project},
        {"missing path", "nada", false, std::nullopt},
        {"a file", "arquivo.txt", false, std::nullopt},
        {"nothing", "", false, std::nullopt},
        {"unsaved changes", "projeto", true, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        Testing::InMemoryPreferences preferences;
        Workspace::RecentFoldersController recent(preferences);
        Workspace::WorkspaceController workspace(recent);
        EXPECT_EQ(openFolderFromOtherInstance(row.path, row.unsaved, workspace),
                  row.opened.has_value());
        EXPECT_EQ(workspace.state().folder, row.opened);
    }
}

} // namespace
} // namespace Tavrin::Window
