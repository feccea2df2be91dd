#pragma once

// The account button of the welcome page and the workspace's top bar: a menu with what can be
// done with the connected account, and the settings.

#include "core/ui/icon_button.h"

class QMenu;

namespace Tavrin {
class Container;
}

namespace Tavrin::Ai {

class AccountMenuButton : public IconButton
{
    Q_OBJECT
public:
    AccountMenuButton(Container& container, QWidget* parent = nullptr);

    // The menu for the current account state (the caller owns it).
    QMenu* buildMenu();

private:
    Container& _container;
};

} // namespace Tavrin::Ai
