#pragma once

// The embedded web view behind the browser panel, one implementation per platform: Qt WebEngine
// (a module loaded on first use, see web_view_factory.h) and Microsoft Edge WebView2 on Windows.
// Events are plain callbacks rather than Qt signals, so an implementation built as a separate
// module needs nothing from the program but Qt itself.

#include <QUrl>
#include <QWidget>

#include <functional>

namespace Tavrin::Browser {

class WebView
{
public:
    struct Events
    {
        std::function<void(const QUrl&)> urlChanged;
        std::function<void(bool canGoBack, bool canGoForward)> historyChanged;
        std::function<void(bool loading)> loadingChanged;
        std::function<void()> loadFailed;
        // The page tried to go to an address the browser does not load (see web_address.h).
        std::function<void()> refused;
        // The page's process ended; a reload starts a new one.
        std::function<void()> crashed;
    };

    // Dispose: the view's widget and everything it started go with it; no event comes after.
    virtual ~WebView() = default;

    // Starts the view inside parent. done(true) once it can load pages, done(false) when it
    // cannot (the engine is missing); done is never called from inside this call.
    virtual void initialize(QWidget* parent, Events events, std::function<void(bool ok)> done) = 0;
    // Pop-ups and target=_blank links open in this same view instead of new windows.
    virtual void keepPopupsInView() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void reload() = 0;
    // The page, to fill the panel's body; nothing before a successful initialize.
    virtual QWidget* widget() const = 0;
};

} // namespace Tavrin::Browser
