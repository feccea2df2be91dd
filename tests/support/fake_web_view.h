#pragma once

// A web view without an engine, for the browser panel's own logic: the test decides when and
// how initialization ends, sees what the panel asked for, and plays the page's events.

#include "features/browser/ui/web_view.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace Tavrin::Testing {

class FakeWebView : public Browser::WebView
{
public:
    // What the test reads and drives; it outlives the view, which the panel owns.
    struct Script
    {
        QList<QUrl> loads;
        int backs = 0;
        int forwards = 0;
        int reloads = 0;
        bool popupsInView = false;
        bool initializing = false;
        std::function<void(bool)> finishInit;
        Events events;
        QWidget* page = nullptr;

        void succeed() { finish(true); }
        void fail() { finish(false); }
        void finish(bool ok)
        {
            initializing = false;
            auto done = std::move(finishInit);
            if (done)
                done(ok);
        }
    };

    explicit FakeWebView(std::shared_ptr<Script> script) : _script(std::move(script)) {}
    ~FakeWebView() override
    {
        _script->events = {};
        _script->finishInit = nullptr;
        delete _script->page;
        _script->page = nullptr;
    }

    void initialize(QWidget* parent, Events events, std::function<void(bool)> done) override
    {
        _script->events = std::move(events);
        _script->page = new QWidget(parent);
        _script->page->setObjectName(QStringLiteral("fakePage"));
        _script->page->setFocusPolicy(Qt::StrongFocus); // as a page takes the keyboard
        _script->initializing = true;
        _script->finishInit = std::move(done);
    }
    void keepPopupsInView() override { _script->popupsInView = true; }
    void load(const QUrl& url) override { _script->loads.append(url); }
    void back() override { ++_script->backs; }
    void forward() override { ++_script->forwards; }
    void reload() override { ++_script->reloads; }
    QWidget* widget() const override { return _script->page; }

    // A factory for BrowserPanel that hands out views bound to script.
    static std::function<std::unique_ptr<Browser::WebView>()>
    factory(std::shared_ptr<Script> script)
    {
        return [script] { return std::make_unique<FakeWebView>(script); };
    }

private:
    std::shared_ptr<Script> _script;
};

} // namespace Tavrin::Testing
