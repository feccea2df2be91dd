#pragma once

// The browser tab of the side panel: back, forward, reload and an address field over an
// embedded web page. It loads what the user types and every request posted to the
// BrowserController (the agent's open_in_browser among them). Only http and https addresses
// load; anything else shows a refusal under the page and leaves the panel as it was.

#include "features/browser/ui/web_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace Tavrin {
class IconButton;
class ProgressLine;
}

namespace Tavrin::Browser {

class BrowserController;

class BrowserPanel : public QWidget
{
    Q_OBJECT
public:
    enum class Status { starting, ready, unavailable };
    // What the line under the page says, if anything.
    enum class Trouble { none, loadFailed, refused, crashed };

    using WebViewFactory = std::function<std::unique_ptr<WebView>()>;

    // Without a factory the platform's web view is used (web_view_factory.h).
    explicit BrowserPanel(BrowserController& requests, QWidget* parent = nullptr,
                          WebViewFactory factory = {});
    ~BrowserPanel() override;

    Status status() const { return _status; }
    Trouble trouble() const { return _trouble; }
    bool opened() const { return _opened; }
    bool loading() const { return _loading; }

private:
    void _initialize(WebViewFactory factory);
    void _initialized(bool ok);
    void _open(const QString& url);
    void _go();
    void _urlChanged(const QUrl& url);
    void _setTrouble(Trouble trouble);
    void _render();

    BrowserController& _requests;
    std::unique_ptr<WebView> _view;
    Status _status = Status::starting;
    bool _canGoBack = false;
    bool _canGoForward = false;
    bool _loading = false;
    bool _opened = false;
    Trouble _trouble = Trouble::none;

    IconButton* _back = nullptr;
    IconButton* _forward = nullptr;
    IconButton* _reload = nullptr;
    QLineEdit* _address = nullptr;
    ProgressLine* _strip = nullptr;
    QStackedWidget* _body = nullptr;
    QWidget* _starting = nullptr;
    QLabel* _unavailable = nullptr;
    QLabel* _empty = nullptr;
    QWidget* _page = nullptr;
    QLabel* _troubleLine = nullptr;
};

} // namespace Tavrin::Browser
