#include "features/browser/ui/browser_panel.h"

#include "core/ui/app_dialog.h"
#include "core/ui/icon_button.h"
#include "core/ui/progress_line.h"
#include "core/ui/spinner.h"
#include "features/browser/browser_controller.h"
#include "features/browser/ui/web_view_factory.h"
#include "features/browser/web_address.h"
#include "l10n/app_localizations.h"
#include "theme/ui/style_role.h"

#include <QLoggingCategory>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace Tavrin::Browser {

Q_LOGGING_CATEGORY(lcBrowser, "tavrin.browser")

namespace {
constexpr int toolbarIconSize = 18;
constexpr int toolbarButtonBox = 32;
constexpr int addressHeight = 32;

QLabel* stateText(const QString& text, const char* name, const QString& role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(32, 24, 32, 24);
    setStyleRole(label, "role", role);
    return label;
}

IconButton* toolbarButton(const QString& icon, const QString& label, const char* name,
                          QWidget* parent)
{
    auto* button = new IconButton(icon, label, parent);
    button->setObjectName(QLatin1String(name));
    button->setIconSize(toolbarIconSize);
    button->setBoxSize(toolbarButtonBox);
    return button;
}
} // namespace

BrowserPanel::BrowserPanel(BrowserController& requests, QWidget* parent, WebViewFactory factory)
    : QWidget(parent), _requests(requests)
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("browserPanel"));

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("browserToolbar"));
    toolbar->setAttribute(Qt::WA_StyledBackground);
    setStyleRole(toolbar, "role", QStringLiteral("topBar"));
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(8, 6, 10, 7); // the bottom border takes one pixel
    row->setSpacing(2);
    _back = toolbarButton(QStringLiteral("arrow_back"), texts.browserBack(), "browserBack", toolbar);
    _forward = toolbarButton(QStringLiteral("arrow_forward"), texts.browserForward(),
                             "browserForward", toolbar);
    _reload =
        toolbarButton(QStringLiteral("refresh"), texts.browserReload(), "browserReload", toolbar);
    _address = new QLineEdit(toolbar);
    _address->setObjectName(QStringLiteral("browserAddress"));
    _address->setAccessibleName(texts.browserAddress());
    _address->setPlaceholderText(texts.browserAddressHint());
    _address->setFixedHeight(addressHeight);
    _address->setProperty("dense", true);
    row->addWidget(_back);
    row->addWidget(_forward);
    row->addWidget(_reload);
    row->addSpacing(8); // room for the reload button's focus ring
    row->addWidget(_address, 1);

    // 2 px under the toolbar while a page loads.
    _strip = new ProgressLine(2, texts.browserLoading(), this);
    _strip->setObjectName(QStringLiteral("browserLoadingStrip"));

    _body = new QStackedWidget(this);
    _body->setObjectName(QStringLiteral("browserBody"));
    _starting = new QWidget(_body);
    auto* centre = new QGridLayout(_starting);
    centre->addWidget(new Spinner(28, _starting), 0, 0, Qt::AlignCenter);
    _unavailable = stateText(texts.browserUnavailable(webViewEngineName()), "browserUnavailable",
                             QStringLiteral("warning"), _body);
    _empty = stateText(texts.browserEmpty(), "browserEmpty", QStringLiteral("muted"), _body);
    _page = new QWidget(_body);
    _page->setObjectName(QStringLiteral("browserPage"));
    auto* pageLayout = new QVBoxLayout(_page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    _body->addWidget(_starting);
    _body->addWidget(_unavailable);
    _body->addWidget(_empty);
    _body->addWidget(_page);

    // Under the page rather than over it: a native page window (WebView2) would hide a sibling
    // drawn on top of it.
    _troubleLine = new QLabel(this);
    _troubleLine->setObjectName(QStringLiteral("browserTrouble"));
    _troubleLine->setWordWrap(true);
    setStyleRole(_troubleLine, "role", QStringLiteral("browserTrouble"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar);
    column->addWidget(_strip);
    column->addWidget(_body, 1);
    column->addWidget(_troubleLine);

    setTabOrder(_back, _forward);
    setTabOrder(_forward, _reload);
    setTabOrder(_reload, _address);

    connect(_back, &QAbstractButton::clicked, this, [this] {
        if (_view)
            _view->back();
    });
    connect(_forward, &QAbstractButton::clicked, this, [this] {
        if (_view)
            _view->forward();
    });
    connect(_reload, &QAbstractButton::clicked, this, [this] {
        if (!_view)
            return;
        // After a refusal the field may hold the refused text; reload means the page shown.
        if (_trouble != Trouble::none)
            _setTrouble(Trouble::none);
        _view->reload();
    });
    connect(_address, &QLineEdit::returnPressed, this, [this] { _go(); });
    connect(&_requests, &BrowserController::changed, this, [this] {
        if (const auto request = _requests.state().request)
            _open(request->url);
    });

    _render();
    // Loading the engine takes a moment: the spinner shows first.
    QTimer::singleShot(0, this, [this, factory = std::move(factory)] { _initialize(factory); });
}

BrowserPanel::~BrowserPanel()
{
    // The view's widget lives among this panel's children; it goes first, with its callbacks.
    _view.reset();
}

void BrowserPanel::_initialize(WebViewFactory factory)
{
    _view = factory ? factory() : createPlatformWebView();
    if (!_view) {
        _initialized(false);
        return;
    }
    WebView::Events events;
    events.urlChanged = [this](const QUrl& url) { _urlChanged(url); };
    events.historyChanged = [this](bool canGoBack, bool canGoForward) {
        _canGoBack = canGoBack;
        _canGoForward = canGoForward;
        _render();
    };
    events.loadingChanged = [this](bool loading) {
        _loading = loading;
        if (loading && _trouble != Trouble::none)
            _setTrouble(Trouble::none);
        _render();
    };
    events.loadFailed = [this] { _setTrouble(Trouble::loadFailed); };
    events.refused = [this] { _setTrouble(Trouble::refused); };
    events.crashed = [this] {
        _loading = false;
        _setTrouble(Trouble::crashed);
    };
    QPointer<BrowserPanel> self(this);
    _view->initialize(_page, std::move(events), [self](bool ok) {
        if (self)
            self->_initialized(ok);
    });
}

void BrowserPanel::_initialized(bool ok)
{
    if (_status != Status::starting)
        return;
    if (!ok) {
        _status = Status::unavailable;
        _render();
        return;
    }
    _view->keepPopupsInView();
    if (QWidget* page = _view->widget()) {
        page->setAccessibleName(AppLocalizations::of().browserPage());
        _page->layout()->addWidget(page);
        setTabOrder(_address, page);
    }
    _status = Status::ready;
    _render();
    // A request made before the panel existed or while it started: only the latest one.
    if (const auto request = _requests.state().request)
        _open(request->url);
}

void BrowserPanel::_open(const QString& url)
{
    if (_status != Status::ready)
        return;
    _address->setText(url);
    if (!loadsInBrowser(url)) {
        _setTrouble(Trouble::refused);
        return;
    }
    _opened = true;
    _setTrouble(Trouble::none);
    _view->load(QUrl(url));
    _render();
}

void BrowserPanel::_go()
{
    const std::optional<QString> url = normalizeAddress(_address->text());
    if (!url || _status != Status::ready)
        return;
    _address->clearFocus();
    _open(*url);
}

// What the user is typing is never overwritten; the field catches up once it loses the focus.
void BrowserPanel::_urlChanged(const QUrl& url)
{
    if (_address->hasFocus() || url == QUrl(QStringLiteral("about:blank")))
        return;
    _address->setText(url.toString());
}

void BrowserPanel::_setTrouble(Trouble trouble)
{
    _trouble = trouble;
    _render();
}

void BrowserPanel::_render()
{
    const AppLocalizations& texts = AppLocalizations::of();
    const bool ready = _status == Status::ready;
    _back->setEnabled(ready && _canGoBack);
    _forward->setEnabled(ready && _canGoForward);
    _reload->setEnabled(ready && _opened);
    _address->setEnabled(ready);
    _strip->setRunning(ready && _loading);
    switch (_status) {
    case Status::starting:
        _body->setCurrentWidget(_starting);
        break;
    case Status::unavailable:
        _body->setCurrentWidget(_unavailable);
        break;
    case Status::ready:
        _body->setCurrentWidget(_opened ? _page : static_cast<QWidget*>(_empty));
        break;
    }
    QString trouble;
    switch (_trouble) {
    case Trouble::none:
        break;
    case Trouble::loadFailed:
        trouble = texts.browserLoadFailed();
        break;
    case Trouble::refused:
        trouble = texts.browserRefused();
        break;
    case Trouble::crashed:
        trouble = texts.browserCrashed();
        break;
    }
    _troubleLine->setText(trouble);
    _troubleLine->setVisible(ready && !trouble.isEmpty());
}

} // namespace Tavrin::Browser
