#pragma once

// Plays the system browser in sign-in tests: records the address the application opens and,
// like the user approving on the authorisation page, requests the callback address it names
// with the query the test chooses.

#include "core/http_client.h"
#include "support/wait_until.h"

#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace Tavrin::Testing {

struct FakeBrowser
{
    // The redirect's query, given the sign-in address's parameters; nothing leaves the browser
    // on the authorisation page (the user walks away).
    using Answer = std::function<std::optional<QString>(const QUrlQuery& signIn)>;

    struct Shared
    {
        QList<QUrl> opened;
        // What the browser showed after the redirect.
        std::optional<HttpResponse> landed;
        bool refuses = false; // the system could not open a browser
        Answer answer;
    };

    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    // The usual approval: a code and the state the application sent.
    static Answer approve(const QString& code = QStringLiteral("the-code"))
    {
        return [code](const QUrlQuery& signIn) -> std::optional<QString> {
            return QStringLiteral("code=") + code + QStringLiteral("&state=") +
                   signIn.queryItemValue(QStringLiteral("state"));
        };
    }

    std::function<bool(const QUrl&)> opener() const
    {
        return [shared = shared](const QUrl& address) {
            shared->opened.append(address);
            if (shared->refuses)
                return false;
            const QUrlQuery signIn(address);
            const std::optional<QString> query =
                shared->answer ? shared->answer(signIn) : std::nullopt;
            if (!query)
                return true;
            QUrl callback(
                signIn.queryItemValue(QStringLiteral("callback_url"), QUrl::FullyDecoded));
            callback.setQuery(*query);
            // The browser follows the redirect a moment later, not inside the open call.
            QTimer::singleShot(0, [shared, callback] { visit(shared, callback); });
            return true;
        };
    }

    // The page shown after the redirect; the application may be done before the browser
    // has read it.
    const std::optional<HttpResponse>& landed() const
    {
        Testing::waitUntil([this] { return shared->landed.has_value(); });
        return shared->landed;
    }

    QUrlQuery lastSignIn() const
    {
        return shared->opened.isEmpty() ? QUrlQuery() : QUrlQuery(shared->opened.last());
    }

    static QCoro::Task<> visit(std::shared_ptr<Shared> shared, QUrl url)
    {
        HttpRequest request;
        request.url = std::move(url);
        request.inactivityTimeoutMs = 10'000;
        try {
            shared->landed = co_await fetch(std::move(request));
        } catch (const HttpTransportException&) {
        }
    }
};

} // namespace Tavrin::Testing
