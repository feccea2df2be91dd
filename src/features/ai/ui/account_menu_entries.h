#pragma once

// What the account menu's items that open another feature's screen do: OpenRouter's credits
// page, the settings, and the cloud's purchase and deletion dialogs. The window keeps one for
// the menus of its pages and the features put their entries in it; a menu uses the nearest one
// among its ancestors and leaves out an item that has no entry.

#include "features/ai/account_display.h"

#include <QObject>

#include <functional>
#include <map>

class QWidget;

namespace Tavrin::Ai {

class AccountMenuEntries : public QObject
{
    Q_OBJECT
public:
    // Runs the item over the window the menu belongs to.
    using Action = std::function<void(QWidget* window)>;

    explicit AccountMenuEntries(QObject* parent = nullptr);

    void set(AccountMenuItem item, Action action);
    // Empty when the item has no entry.
    Action action(AccountMenuItem item) const;

    // The entries kept by the nearest of widget's ancestors (widget included); nothing when
    // none keeps any.
    static const AccountMenuEntries* around(const QWidget* widget);

private:
    std::map<AccountMenuItem, Action> _actions;
};

} // namespace Tavrin::Ai
