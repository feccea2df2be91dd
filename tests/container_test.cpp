#include "container.h"
#include "features/agent/chat_controller.h"
#include "features/workspace/recent_folders_controller.h"
#include "features/workspace/workspace_controller.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"
#include "support/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

TEST(Container, CreatesEachEntryOnceAndWiresTheChatToTheOpenFolder)
{
    QTemporaryDir appData;
    ContainerOverrides overrides;
    overrides.preferences = std::make_unique<Testing::InMemoryPreferences>();
    overrides.secureStore = std::make_unique<Testing::InMemorySecureStore>();
    overrides.appDataDirectory = [&appData] { return appData.path(); };
    overrides.openRouterHost = QStringLiteral("http://127.0.0.1:1");
    Container container(std::move(overrides));

    EXPECT_EQ(container.appVersionProvider(), "0.0.0");
    EXPECT_EQ(&container.chatProvider(), &container.chatProvider());
    EXPECT_FALSE(container.chatProvider().folder().has_value());

    container.workspaceProvider().open(QStringLiteral("/projetos/site"));
    EXPECT_EQ(container.chatProvider().folder(), QStringLiteral("/projetos/site"));
    EXPECT_EQ(container.recentFoldersProvider().state().folders, QStringList{"/projetos/site"});
    container.workspaceProvider().close();
    EXPECT_FALSE(container.chatProvider().folder().has_value());
}

} // namespace
} // namespace Tavrin
