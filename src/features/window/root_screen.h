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

// The screen as the user sees it, for the start-up report ("tela: login" and so on, printed with
// TAVRIN_REPORT_SCREEN set): the update page over everything while it shows; nothing while the
// login page only waits for the stored account to be read, since it then offers nothing yet.
constexpr const char* reportedScreen(RootScreen screen, bool accountLoading, bool updateCovers)
{
    if (updateCovers)
        return "update";
    switch (screen) {
    case RootScreen::login:
        return accountLoading ? nullptr : "login";
    case RootScreen::welcome:
        return "welcome";
    case RootScreen::workspace:
        return "workspace";
    }
    return nullptr;
}

} // namespace Tavrin::Window
