#pragma once

// The account corner of the welcome page and the workspace's top bar: the balance left on the
// connected account (a click reads it again) and the account menu. The items that open another
// feature's screen do what the window's AccountMenuEntries say.

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;

namespace Tavrin {
class IconButton;
}

namespace Tavrin::Ai {

class AiAccountController;
struct ModelConfig;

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
    // The catalogue holds the low-balance threshold. It is a getter, read at each render: a
    // catalogue that failed to load throws at every read, and the label then does without.
    AccountMenuButton(AiAccountController& account, std::function<const ModelConfig&()> modelConfig,
                      QWidget* parent = nullptr);

    // The menu for the current account state (the caller owns it).
    QMenu* buildMenu();
    QPushButton* balanceButton() const { return _balance; }
    IconButton* menuButton() const { return _menuButton; }

private:
    void _render();
    double _lowBalanceUsd();

    AiAccountController& _account;
    std::function<const ModelConfig&()> _modelConfig;
    QPushButton* _balance = nullptr;
    IconButton* _menuButton = nullptr;
};

} // namespace Tavrin::Ai
