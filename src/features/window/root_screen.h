#pragma once

// Which page fills the window: the cloud login while a cloud client exists and the account is
// not a cloud account, else the welcome page while no folder is open, else the workspace.

namespace Tavrin::Window {

enum class RootScreen { login, welcome, workspace };

constexpr RootScreen rootScreenFor(bool hasCloudClient, bool cloudAccount, bool folderOpen)
{
    if (hasCloudClient && !cloudAccount)
        return RootScreen::login;
    return folderOpen ? RootScreen::workspace : RootScreen::welcome;
}

} // namespace Tavrin::Window
