// The web view on Microsoft Edge WebView2 (Windows): the page lives in a native child window
// that WebView2 draws into, hosted by a plain native QWidget inside the panel. The runtime is
// the one installed with Windows; when it is missing, initialization fails and the panel says
// the engine is missing.

#include "features/browser/ui/web_view.h"
#include "features/browser/ui/web_view_factory.h"
#include "features/browser/web_address.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <memory>
#include <string>

// After the standard headers, and without the min and max macros they would trip over.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>

#include "WebView2.h"

namespace Tavrin::Browser {

namespace {

// A COM handler around a C++ callable: WebView2 takes its callbacks as small COM objects.
template<typename Interface, typename... Args>
class Handler final : public Interface
{
public:
    using Body = std::function<HRESULT(Args...)>;

    static Interface* make(Body body) { return new Handler(std::move(body)); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
#ifdef _MSC_VER
        const bool known = IsEqualIID(riid, __uuidof(Interface)) || IsEqualIID(riid, IID_IUnknown);
#else
        const bool known = IsEqualIID(riid, IID_IUnknown);
#endif
        if (!known) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return _body(args...); }

private:
    explicit Handler(Body body) : _body(std::move(body)) {}

    Body _body;
    std::atomic<ULONG> _references{1};
};

// Holds one reference to a COM object.
template<typename T>
class Com
{
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() { reset(); }

    T* get() const { return _pointer; }
    T* operator->() const { return _pointer; }
    explicit operator bool() const { return _pointer != nullptr; }
    T** out()
    {
        reset();
        return &_pointer;
    }
    void adopt(T* pointer)
    {
        if (pointer)
            pointer->AddRef();
        reset();
        _pointer = pointer;
    }
    void reset()
    {
        if (_pointer)
            _pointer->Release();
        _pointer = nullptr;
    }

private:
    T* _pointer = nullptr;
};

// Takes a string WebView2 allocated and frees it.
QString takeString(LPWSTR text)
{
    const QString value = text ? QString::fromWCharArray(text) : QString();
    if (text)
        CoTaskMemFree(text);
    return value;
}

// The native window WebView2 draws into; it tells its owner when its size or visibility changes.
class HostWidget final : public QWidget
{
public:
    explicit HostWidget(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
    }

    std::function<void()> geometryChanged;
    std::function<void()> focused;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (geometryChanged)
            geometryChanged();
    }
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (geometryChanged)
            geometryChanged();
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (geometryChanged)
            geometryChanged();
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        if (focused)
            focused();
    }
};

class WebView2View final : public WebView
{
public:
    ~WebView2View() override
    {
        *_alive = false;
        _events = {};
        if (_webView) {
            _webView->remove_NewWindowRequested(_newWindowToken);
            _webView->remove_NavigationStarting(_startingToken);
            _webView->remove_NavigationCompleted(_completedToken);
            _webView->remove_HistoryChanged(_historyToken);
            _webView->remove_SourceChanged(_sourceToken);
            _webView->remove_ProcessFailed(_failedToken);
        }
        _webView.reset();
        if (_controller)
            _controller->Close();
        _controller.reset();
        delete _host.data();
    }

    void initialize(QWidget* parent, Events events, std::function<void(bool)> done) override
    {
        _events = std::move(events);
        _done = std::move(done);
        _host = new HostWidget(parent);
        _host->setObjectName(QStringLiteral("webView2Host"));
        _host->geometryChanged = [this] { _fitToHost(); };
        _host->focused = [this] {
            if (_controller)
                _controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        };

        // The profile goes in the application's own data folder: beside the program it could
        // not be written under Program Files.
        const QString dataFolder = QDir(QStandardPaths::writableLocation(
                                            QStandardPaths::AppLocalDataLocation))
                                       .filePath(QStringLiteral("WebView2"));
        QDir().mkpath(dataFolder);
        const std::wstring folder = QDir::toNativeSeparators(dataFolder).toStdWString();

        std::weak_ptr<bool> alive = _alive;
        auto* created = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                ICoreWebView2Environment*>::make(
            [this, alive](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
                if (alive.expired() || !*alive.lock())
                    return S_OK;
                if (FAILED(result) || !environment) {
                    qCInfo(lcBrowser) << "WebView2 environment:" << Qt::hex << ulong(result);
                    _finish(false);
                    return S_OK;
                }
                _environment.adopt(environment);
                _createController();
                return S_OK;
            });
        const HRESULT started =
            CreateCoreWebView2EnvironmentWithOptions(nullptr, folder.c_str(), nullptr, created);
        created->Release();
        if (FAILED(started)) {
            // No runtime on this machine.
            qCInfo(lcBrowser) << "WebView2 runtime:" << Qt::hex << ulong(started);
            QTimer::singleShot(0, _host.data(), [this] { _finish(false); });
        }
    }

    void keepPopupsInView() override { _popupsInView = true; }

    void load(const QUrl& url) override
    {
        if (_webView)
            _webView->Navigate(url.toString(QUrl::FullyEncoded).toStdWString().c_str());
    }
    void back() override
    {
        if (_webView)
            _webView->GoBack();
    }
    void forward() override
    {
        if (_webView)
            _webView->GoForward();
    }
    void reload() override
    {
        if (_webView)
            _webView->Reload();
    }
    QWidget* widget() const override { return _host; }

private:
    void _finish(bool ok)
    {
        auto done = std::move(_done);
        _done = nullptr;
        if (done)
            done(ok);
    }

    void _createController()
    {
        std::weak_ptr<bool> alive = _alive;
        auto* created = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                ICoreWebView2Controller*>::make(
            [this, alive](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
                if (alive.expired() || !*alive.lock())
                    return S_OK;
                if (FAILED(result) || !controller) {
                    qCWarning(lcBrowser) << "WebView2 controller:" << Qt::hex << ulong(result);
                    _finish(false);
                    return S_OK;
                }
                _controller.adopt(controller);
                if (FAILED(_controller->get_CoreWebView2(_webView.out())) || !_webView) {
                    _finish(false);
                    return S_OK;
                }
                _subscribe();
                _fitToHost();
                _finish(true);
                return S_OK;
            });
        const HRESULT started = _environment->CreateCoreWebView2Controller(
            reinterpret_cast<HWND>(_host->winId()), created);
        created->Release();
        if (FAILED(started))
            QTimer::singleShot(0, _host.data(), [this] { _finish(false); });
    }

    void _subscribe()
    {
        auto* newWindow = Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                  ICoreWebView2NewWindowRequestedEventArgs*>::make(
            [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                if (!_popupsInView)
                    return S_OK;
                LPWSTR uri = nullptr;
                args->get_Uri(&uri);
                const QString address = takeString(uri);
                // Handled without a new window: no window opens, the address loads here.
                args->put_Handled(TRUE);
                if (loadsInBrowser(address))
                    _webView->Navigate(QUrl(address).toString(QUrl::FullyEncoded)
                                           .toStdWString()
                                           .c_str());
                else if (!address.isEmpty() && address != QLatin1String("about:blank"))
                    _emit(_events.refused);
                return S_OK;
            });
        _webView->add_NewWindowRequested(newWindow, &_newWindowToken);
        newWindow->Release();

        auto* starting = Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                 ICoreWebView2NavigationStartingEventArgs*>::make(
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                LPWSTR uri = nullptr;
                args->get_Uri(&uri);
                const QString address = takeString(uri);
                if (!loadsInBrowser(address) && address != QLatin1String("about:blank")) {
                    args->put_Cancel(TRUE);
                    _emit(_events.refused);
                    return S_OK;
                }
                if (_events.loadingChanged)
                    _events.loadingChanged(true);
                return S_OK;
            });
        _webView->add_NavigationStarting(starting, &_startingToken);
        starting->Release();

        auto* completed = Handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                  ICoreWebView2NavigationCompletedEventArgs*>::make(
            [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
                BOOL success = TRUE;
                args->get_IsSuccess(&success);
                COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
                args->get_WebErrorStatus(&status);
                if (_events.loadingChanged)
                    _events.loadingChanged(false);
                // A navigation replaced by another (or refused above) is no failure.
                if (!success && status != COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED)
                    _emit(_events.loadFailed);
                _reportHistory();
                return S_OK;
            });
        _webView->add_NavigationCompleted(completed, &_completedToken);
        completed->Release();

        auto* history = Handler<ICoreWebView2HistoryChangedEventHandler, ICoreWebView2*,
                                IUnknown*>::make([this](ICoreWebView2*, IUnknown*) -> HRESULT {
            _reportHistory();
            return S_OK;
        });
        _webView->add_HistoryChanged(history, &_historyToken);
        history->Release();

        auto* source = Handler<ICoreWebView2SourceChangedEventHandler, ICoreWebView2*,
                               ICoreWebView2SourceChangedEventArgs*>::make(
            [this](ICoreWebView2*, ICoreWebView2SourceChangedEventArgs*) -> HRESULT {
                LPWSTR uri = nullptr;
                _webView->get_Source(&uri);
                const QString address = takeString(uri);
                if (_events.urlChanged)
                    _events.urlChanged(QUrl(address));
                return S_OK;
            });
        _webView->add_SourceChanged(source, &_sourceToken);
        source->Release();

        auto* failed = Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                               ICoreWebView2ProcessFailedEventArgs*>::make(
            [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) -> HRESULT {
                if (_events.loadingChanged)
                    _events.loadingChanged(false);
                _emit(_events.crashed);
                return S_OK;
            });
        _webView->add_ProcessFailed(failed, &_failedToken);
        failed->Release();
    }

    void _reportHistory()
    {
        if (!_webView || !_events.historyChanged)
            return;
        BOOL back = FALSE;
        BOOL forward = FALSE;
        _webView->get_CanGoBack(&back);
        _webView->get_CanGoForward(&forward);
        _events.historyChanged(back != FALSE, forward != FALSE);
    }

    // WebView2 takes its bounds in the host window's physical pixels.
    void _fitToHost()
    {
        if (!_controller || !_host)
            return;
        const qreal ratio = _host->devicePixelRatioF();
        RECT bounds{0, 0, LONG(_host->width() * ratio), LONG(_host->height() * ratio)};
        _controller->put_Bounds(bounds);
        _controller->put_IsVisible(_host->isVisible() ? TRUE : FALSE);
    }

    void _emit(const std::function<void()>& event)
    {
        if (event)
            event();
    }

    Events _events;
    std::function<void(bool)> _done;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    QPointer<HostWidget> _host;
    Com<ICoreWebView2Environment> _environment;
    Com<ICoreWebView2Controller> _controller;
    Com<ICoreWebView2> _webView;
    EventRegistrationToken _newWindowToken{};
    EventRegistrationToken _startingToken{};
    EventRegistrationToken _completedToken{};
    EventRegistrationToken _historyToken{};
    EventRegistrationToken _sourceToken{};
    EventRegistrationToken _failedToken{};
    bool _popupsInView = false;
};

} // namespace

std::unique_ptr<WebView> createPlatformWebView()
{
    return std::make_unique<WebView2View>();
}

QString webViewEngineName()
{
    return QStringLiteral("Microsoft Edge WebView2");
}

QString webViewModulePath()
{
    return {}; // WebView2 is part of the program, not a module
}

} // namespace Tavrin::Browser
