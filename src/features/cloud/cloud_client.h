#pragma once

// The client of the cloud backend's HTTP interfaces, one file each: its authentication (the OAuth sign-in
// with PKCE, the code-for-session exchange, refresh with rotation, sign-out), one-row table
// selects and function calls, all on the application's HTTP layer with the project's
// publishable key and the session's access token.
//
// The session and the PKCE verifier live only in the secure store. A session is refreshed
// shortly before it expires, and once more when a call is answered 401; a refresh the backend
// refuses ends the session. Tokens never appear in a failure's text.

#include "core/completer.h"
#include "core/http_client.h"
#include "core/secure_store.h"
#include "features/cloud/cloud_config.h"
#include "features/cloud/cloud_session.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace Tavrin::Cloud {

class CloudClient : public QObject
{
    Q_OBJECT
public:
    static constexpr auto sessionEntry = "supabase_session";
    static constexpr auto verifierKey = "supabase.auth.token-code-verifier";
    // A session is refreshed this long before it expires, so no call leaves with a dying token.
    static constexpr qint64 refreshMarginSeconds = 60;
    // Silence allowed on one call; function and table calls are short.
    static constexpr int callTimeoutMs = 30'000;

    using Clock = std::function<QDateTime()>;

    // The store must outlive the client. `now` is the system clock when not given.
    CloudClient(CloudConfig config, SecureStore& store, Clock now = {}, QObject* parent = nullptr);
    ~CloudClient() override;

    const CloudConfig& config() const { return _config; }
    QDateTime now() const { return _now(); }
    // The secure-store entry of a PKCE item.
    static QString pkceEntry(const QString& key);

    // The session, read from the store the first time; nothing when signed out or when the
    // store cannot be read. A stored session that cannot be read or that another cloud project
    // issued is removed from the store.
    QCoro::Task<std::optional<CloudSession>> currentSession();
    // The current session, refreshed first when it expires soon. Nothing when signed out, or
    // when the refresh was refused (which signs out). Throws what the refresh throws otherwise.
    QCoro::Task<std::optional<CloudSession>> freshSession();

    // The address that starts the browser sign-in with `provider`, coming back to `redirectTo`;
    // `extra` parameters follow the PKCE ones. Keeps a new verifier in the store.
    QCoro::Task<QUrl> signInAddress(QString provider, QUrl redirectTo,
                                    QList<QPair<QString, QString>> extra = {});
    // Exchanges the code the browser brought back for a session, with the stored verifier, and
    // keeps the session. Throws CloudAuthException when refused, CloudHttpException or
    // HttpTransportException when the backend could not answer.
    QCoro::Task<CloudSession> exchangeCode(QString code);
    // Removes the verifier of a sign-in that will not reach the exchange (cancelled, refused,
    // no answer, no browser). A store failure is logged, never thrown.
    QCoro::Task<> forgetVerifier();
    // A new session for the current one's refresh token (the backend rotates it). Calls that
    // ask while a refresh runs share it. A refused refresh signs out and throws
    // CloudAuthException.
    QCoro::Task<CloudSession> refreshSession();
    // Ends the session at the backend (best effort) and here.
    QCoro::Task<> signOut();

    // The value of `column` in the row of `table` whose "id" is `id`; nothing when there is no
    // such row (or the session may not see it). Throws CloudAuthException without a session,
    // CloudHttpException, HttpTransportException.
    QCoro::Task<std::optional<Json>> selectOne(QString table, QString column, QString id);
    // Calls the function with a JSON body; its JSON answer (null when empty). Throws as
    // selectOne does; a status other than success is a CloudHttpException with that status.
    QCoro::Task<Json> invoke(QString function, Json body);

signals:
    void signedIn();
    void signedOut();

private:
    // Takes the stored text as the session; false when the entry must go (not a session, or
    // another project's).
    bool _adopt(const std::optional<QString>& text);
    QCoro::Task<HttpResponse> _withSession(HttpRequest request);
    QCoro::Task<CloudSession> _refresh(CloudSession current);
    QCoro::Task<CloudSession> _tokenCall(QString grantType, Json body);
    QCoro::Task<> _keep(std::optional<CloudSession> session);
    void _finishRefresh(const std::optional<CloudSession>& session, std::exception_ptr error);

    CloudConfig _config;
    SecureStore& _store;
    Clock _now;
    std::optional<CloudSession> _session;
    bool _loaded = false;
    bool _refreshing = false;
    std::vector<Completer<CloudSession>> _refreshWaiters;
    // Bumped when the session is replaced or ended, so a refresh that started before drops its
    // result.
    quint64 _generation = 0;
};

} // namespace Tavrin::Cloud
