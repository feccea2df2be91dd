#pragma once

// The mailbox through which anyone asks the built-in browser to show an address: the agent's
// open_in_browser tool posts here, the side panel and the browser panel watch it.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace Tavrin::Browser {

// What the user typed in the address field as a URL: a bare port or a local host gets plain
// HTTP, a text with a scheme stays as it is, anything else gets HTTPS. Nothing for blank text.
std::optional<QString> normalizeAddress(const QString& text);

struct BrowserRequest
{
    QString url; // shown as given, without normalization
};

struct BrowserState
{
    // The latest request, or nothing before the first. Each request is its own object, so
    // asking twice for one address is two requests (the second reloads it).
    std::shared_ptr<const BrowserRequest> request;
};

class BrowserController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const BrowserState& state() const { return _state; }

    std::shared_ptr<const BrowserRequest> open(const QString& url);

signals:
    void changed();

private:
    void _set(BrowserState state);

    BrowserState _state;
};

} // namespace Tavrin::Browser
