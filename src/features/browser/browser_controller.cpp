/*
 * Turns typed text into an address to open and publishes each request as the controller's new
 * state. normalizeAddress() tries its patterns from the most specific to a default of https, and
 * open() takes its URL as given.
 */
#include "features/browser/browser_controller.h"

#include <QRegularExpression>

namespace Tavrin::Browser {

namespace {

// Without UseUnicodePropertiesOption, \d and \w are ASCII as in ECMAScript; the text is
// trimmed, so $ cannot meet a final line break.
const QRegularExpression& portOnly()
{
    // Compiled once, at first use.
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{1,5}$)"));
    return pattern;
}

const QRegularExpression& withScheme()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[a-zA-Z][a-zA-Z0-9+.-]*://)"));
    return pattern;
}

const QRegularExpression& colonPort()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^:\d{1,5})"));
    return pattern;
}

const QRegularExpression& localHost()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(localhost|127\.0\.0\.1|0\.0\.0\.0|\[::1\]|[\w-]+\.(localhost|test))(:|/|$))"));
    return pattern;
}

} // namespace

std::optional<QString> normalizeAddress(const QString& text)
{
    const QString address = text.trimmed();
    if (address.isEmpty())
        return std::nullopt;
    if (portOnly().match(address).hasMatch())
        return QStringLiteral("http://localhost:") + address;
    if (withScheme().match(address).hasMatch())
        return address;
    // Only the start is matched, so ":8080/app" keeps its path.
    if (colonPort().match(address).hasMatch())
        return QStringLiteral("http://localhost") + address;
    // "app.test:3000" gets http; "localhost.example.com" does not match, since a colon, slash or
    // the end must follow the host.
    if (localHost().match(address).hasMatch())
        return QStringLiteral("http://") + address;
    return QStringLiteral("https://") + address;
}

std::shared_ptr<const BrowserRequest> BrowserController::open(const QString& url)
{
    // A new object each time, so opening the same URL twice gives two distinct requests.
    auto request = std::make_shared<const BrowserRequest>(BrowserRequest{url});
    _set(BrowserState{request});
    return request;
}

void BrowserController::_set(BrowserState state)
{
    // Stored before the signal, so listeners read the new state.
    _state = std::move(state);
    emit changed();
}

} // namespace Tavrin::Browser
