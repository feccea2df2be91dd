#pragma once

// The account corner of the welcome page and the workspace's top bar: the balance left on the
// connected account (a click reads it again) and the account menu.

#include <QMenu>
#include <QPointer>
#include <QWidget>

class QPushButton;

namespace Tavrin {
class Container;
class IconButton;
} // namespace Tavrin

namespace Tavrin::Ai {

// The account menu, with its destructive item in the danger colour.
class AccountMenu : public QMenu
{
    Q_OBJECT
public:
    using QMenu::QMenu;
    void setDangerAction(QAction* action) { _danger = action; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QAction> _danger;
};

class AccountMenuButton : public QWidget
{
    Q_OBJECT
public:
    AccountMenuButton(Container& container, QWidget* parent = nullptr);

    // The menu for the current account state (the caller owns it).
    QMenu* buildMenu();
    QPushButton* balanceButton() const { return _balance; }
    IconButton* menuButton() const { return _menuButton; }

private:
    void _render();
    double _lowBalanceUsd();

    Container& _container;
    QPushButton* _balance = nullptr;
    IconButton* _menuButton = nullptr;
};

} // namespace Tavrin::Ai
