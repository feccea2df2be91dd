#pragma once

// Connecting an OpenRouter account without copying a key: OpenRouter's authorisation page in
// the system browser, the redirect back to the loopback server, and the code exchanged for a
// new API key (OAuth with PKCE, S256).

#include "core/loopback_callback.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

namespace Tavrin::Ai {

// A browser sign-in ended without a usable answer: cancelled, refused in the browser,
// answered with a wrong state, or timed out.
class OAuthCancelled : public std::exception
{
public:
    const char* what() const noexcept override { return "OAuthCancelled"; }
};

// Opens an address in the system browser; false when it could not.
using BrowserOpener = std::function<bool(const QUrl& address)>;

class OpenRouterOAuth : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Scheme, host and port, as the provider takes it.
        QString host;
        BrowserOpener openBrowser;
        LoopbackCallback::Options loopback;
    };

    explicit OpenRouterOAuth(Options options, QObject* parent = nullptr);
    ~OpenRouterOAuth() override;

    // Runs the whole flow and gives the new key. Throws OAuthCancelled, AiNetworkException when
    // the browser did not open or the exchange could not connect, or the provider failure of
    // the exchange's answer.
    QCoro::Task<QString> connect(QByteArray failurePage, QByteArray successPage);
    // Ends the wait for the browser; harmless when called again or after the end.
    void cancel();

    // The authorisation page: host + "/auth" with the parameters form-encoded in this order.
    static QUrl signInAddress(const QString& host, const QUrl& callback, const QString& challenge,
                              const QString& state);
    static QCoro::Task<QString> exchange(QString host, QString code, QString verifier);

private:
    Options _options;
    CancelSignal* _cancel = nullptr;
};

// application/x-www-form-urlencoded, as a browser encodes a form.
QByteArray formEncode(const QString& text);

} // namespace Tavrin::Ai
