// The web view on Qt WebEngine, built as the module tavrin_webengine and loaded by
// web_view_factory_module.cpp the first time the browser is shown.

#include "features/browser/ui/web_view.h"
#include "features/browser/web_address.h"

#include <QAction>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace Tavrin::Browser {

namespace {

// The loader made the shared OpenGL context (web_view_factory_module.cpp); when OpenGL is
// missing (the offscreen platform, a bare X server) pages are drawn in software.
void chooseDrawing()
{
    static const bool chosen = [] {
        const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        if (!shared || !shared->isValid())
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(chosen);
}

class GuardedPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

    std::function<void()> refused;

protected:
    // The page may not take the main frame to a script, a local file or an engine page.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame || loadsInBrowser(url) || url == QUrl(QStringLiteral("about:blank")))
            return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        if (refused)
            refused();
        return false;
    }
};

class WebEngineView final : public WebView
{
public:
    ~WebEngineView() override
    {
        _events = {};
        if (_view) {
            QObject::disconnect(_view, nullptr, nullptr, nullptr);
            QObject::disconnect(_page, nullptr, nullptr, nullptr);
            delete _view.data(); // the page is its child and goes with it
        }
    }

    void initialize(QWidget* parent, Events events, std::function<void(bool)> done) override
    {
        _events = std::move(events);
        _view = new QWebEngineView(parent);
        _view->setObjectName(QStringLiteral("webEngineView"));
        _page = new GuardedPage(QWebEngineProfile::defaultProfile(), _view);
        _page->refused = [this] { _emit(_events.refused); };
        _view->setPage(_page);
        _view->setContextMenuPolicy(Qt::NoContextMenu);

        QObject::connect(_page, &QWebEnginePage::urlChanged, _view, [this](const QUrl& url) {
            if (_events.urlChanged)
                _events.urlChanged(url);
            _reportHistory();
        });
        QObject::connect(_page->action(QWebEnginePage::Back), &QAction::changed, _view,
                         [this] { _reportHistory(); });
        QObject::connect(_page->action(QWebEnginePage::Forward), &QAction::changed, _view,
                         [this] { _reportHistory(); });
        QObject::connect(_page, &QWebEnginePage::loadingChanged, _view,
                         [this](const QWebEngineLoadingInfo& info) { _loading(info); });
        QObject::connect(_page, &QWebEnginePage::newWindowRequested, _view,
                         [this](QWebEngineNewWindowRequest& request) { _newWindow(request); });
        QObject::connect(_page, &QWebEnginePage::renderProcessTerminated, _view,
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                             if (status != QWebEnginePage::NormalTerminationStatus) {
                                 _setLoading(false);
                                 _emit(_events.crashed);
                             }
                         });
        // Qt WebEngine starts its processes on the first load; until then nothing can fail.
        QTimer::singleShot(0, _view, [done = std::move(done)] { done(true); });
    }

    void keepPopupsInView() override { _popupsInView = true; }

    void load(const QUrl& url) override
    {
        if (_view)
            _view->load(url);
    }
    void back() override
    {
        if (_view)
            _view->back();
    }
    void forward() override
    {
        if (_view)
            _view->forward();
    }
    void reload() override
    {
        if (_view)
            _view->reload();
    }
    QWidget* widget() const override { return _view; }

private:
    void _emit(const std::function<void()>& event)
    {
        if (event)
            event();
    }

    void _reportHistory()
    {
        if (!_events.historyChanged || !_view)
            return;
        QWebEngineHistory* history = _page->history();
        _events.historyChanged(history->canGoBack(), history->canGoForward());
    }

    void _loading(const QWebEngineLoadingInfo& info)
    {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            _setLoading(true);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            _setLoading(false);
            _emit(_events.loadFailed);
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            _setLoading(false);
            break;
        }
        _reportHistory();
    }

    void _setLoading(bool loading)
    {
        if (_events.loadingChanged)
            _events.loadingChanged(loading);
    }

    // The request is left unanswered, so no window is made: its address loads here instead, and
    // a page opening a hundred pop-ups only navigates this one view a hundred times.
    void _newWindow(QWebEngineNewWindowRequest& request)
    {
        const QUrl url = request.requestedUrl();
        if (!_popupsInView)
            return;
        if (!loadsInBrowser(url)) {
            if (!url.isEmpty() && url != QUrl(QStringLiteral("about:blank")))
                _emit(_events.refused);
            return;
        }
        _view->load(url);
    }

    Events _events;
    QPointer<QWebEngineView> _view;
    GuardedPage* _page = nullptr;
    bool _popupsInView = false;
};

} // namespace

} // namespace Tavrin::Browser

extern "C" Q_DECL_EXPORT Tavrin::Browser::WebView* tavrin_create_web_engine_view()
{
    Tavrin::Browser::chooseDrawing();
    return new Tavrin::Browser::WebEngineView();
}
