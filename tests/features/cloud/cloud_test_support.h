#pragma once

// What the cloud tests share: a browser that walks the backend's sign-in page and follows its
// redirect back to the application, like a user who picks the Google account.

#include "core/http_client.h"
#include "support/wait_until.h"

#include <QList>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace Tavrin::Cloud {

class GoogleBrowser
{
public:
    struct Shared
    {
        QList<QUrl> opened;
        bool refuses = false; // no browser could be opened
        bool walksAway = false; // the page opens and nothing comes back
        std::optional<HttpResponse> landed;
    };

    std::function<bool(const QUrl&)> opener() const
    {
        return [shared = _shared](const QUrl& address) {
            shared->opened.append(address);
            if (shared->refuses)
                return false;
            if (!shared->walksAway)
                QTimer::singleShot(0, [shared, address] { visit(shared, address); });
            return true;
        };
    }

    Shared& shared() const { return *_shared; }

    // The page shown after the redirect; the application may be done before the browser has
    // read it.
    const std::optional<HttpResponse>& landed() const
    {
        Testing::waitUntil([this] { return _shared->landed.has_value(); });
        return _shared->landed;
    }

private:
    // The layer follows the backend's redirect to the loopback server, as a browser does.
    static QCoro::Task<> visit(std::shared_ptr<Shared> shared, QUrl address)
    {
        HttpRequest request;
        request.url = address;
        try {
            auto page = fetch(std::move(request));
            shared->landed = co_await std::move(page);
        } catch (const std::exception&) {
        }
    }

    std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
};

} // namespace Tavrin::Cloud
