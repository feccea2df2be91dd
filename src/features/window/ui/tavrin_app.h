#pragma once

// The root view: the window bar and the update banner's place on top, and under them the page
// the state asks for (cloud login, welcome, or the open folder's workspace), the update page's
// place over it, and the snack bars.

#include "features/window/root_screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace Tavrin {
class Container;
}
class QVBoxLayout;

namespace Tavrin::Update {
class UpdateBanner;
class UpdatePage;
} // namespace Tavrin::Update

namespace Tavrin::Welcome {
struct WelcomeSources;
}
namespace Tavrin::Workspace {
struct WorkspaceSources;
}

namespace Tavrin {
class SnackBarHost;
}

namespace Tavrin::Window {

class TavrinApp : public QWidget
{
    Q_OBJECT
public:
    TavrinApp(Container& container, std::function<void()> onClose, QWidget* parent = nullptr);
    ~TavrinApp() override;

    RootScreen screen() const { return _screen; }
    QWidget* page() const { return _page; }
    SnackBarHost* messenger() const { return _messenger; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _rebuild();
    void _showUpdates();
    void _watchBonus();
    Welcome::WelcomeSources _welcomeSources();
    Workspace::WorkspaceSources _workspaceSources();
    // With TAVRIN_REPORT_SCREEN set, prints "tela: NAME" when the screen the user sees changes
    // and "saldo: TEXT" when the balance a top bar shows changes, so a test of the real program
    // can follow it from outside.
    void _report();

    Container& _container;
    QWidget* _body = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _windowBar = nullptr;
    // Built the first time an update needs them, so a start-up without one pays for neither.
    Update::UpdateBanner* _updateBanner = nullptr;
    Update::UpdatePage* _updatePage = nullptr;
    SnackBarHost* _messenger = nullptr;
    QPointer<QWidget> _page;
    RootScreen _screen = RootScreen::welcome;
    std::optional<QString> _pageFolder;
    bool _built = false;
    std::optional<int> _lastBonus;
    bool _reporting = false;
    QByteArray _reportedScreen;
    QString _reportedBalance;
};

} // namespace Tavrin::Window
