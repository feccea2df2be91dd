/*
 * Keeps one callback per menu item and finds the keeper by climbing from a widget through its
 * parents.
 */
#include "features/ai/ui/account_menu_entries.h"

#include <QWidget>

namespace Tavrin::Ai {

AccountMenuEntries::AccountMenuEntries(QObject* parent) : QObject(parent) {}

void AccountMenuEntries::set(AccountMenuItem item, Action action)
{
    // A second call for the same item replaces the first.
    _actions[item] = std::move(action);
}

AccountMenuEntries::Action AccountMenuEntries::action(AccountMenuItem item) const
{
    const auto found = _actions.find(item);
    return found == _actions.end() ? Action() : found->second;
}

const AccountMenuEntries* AccountMenuEntries::around(const QWidget* widget)
{
    // Looks only at direct children, so entries deeper inside a sibling are not picked up.
    for (const QWidget* level = widget; level; level = level->parentWidget()) {
        if (auto* entries =
                level->findChild<AccountMenuEntries*>(QString(), Qt::FindDirectChildrenOnly))
            return entries;
    }
    return nullptr;
}

} // namespace Tavrin::Ai
