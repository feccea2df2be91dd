/*
 * Keeps the project's single session in memory, backed by the secure store, and talks to the
 * sign-in service to obtain, refresh and end it. currentSession loads the stored session on first
 * use, freshSession adds a refresh near expiry, and _withSession builds authorized requests on
 * that. _generation rises when a sign-in, a sign-out or a refused refresh changes the session, so
 * that answers to older requests can be recognized and dropped. _refreshing and _refreshWaiters
 * let simultaneous callers share one refresh. signInAddress has to finish before exchangeCode,
 * because it stores the verifier that the exchange reads.
 */
#include "features/cloud/cloud_client.h"

#include "features/cloud/cloud_http.h"

#include "features/ai/oauth/pkce.h"

#include <QLoggingCategory>
#include <QPointer>

namespace Tavrin::Cloud {

Q_LOGGING_CATEGORY(lcCloud, "tavrin.cloud")

namespace {

QByteArray bearer(const CloudSession& session)
{
    return "Bearer " + session.accessToken.toUtf8();
}

} // namespace

// An empty `now` selects the system clock in UTC; another clock decides expiry in its place.
CloudClient::CloudClient(CloudConfig config, SecureStore& store, Clock now, QObject* parent)
    : QObject(parent)
    , _config(std::move(config))
    , _store(store)
    , _now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

CloudClient::~CloudClient()
{
    // Calls waiting on a refresh must not wait for ever.
    _finishRefresh(std::nullopt,
                   std::make_exception_ptr(CloudAuthException("the cloud client closed")));
}

QString CloudClient::pkceEntry(const QString& key)
{
    return QStringLiteral("supabase_pkce_") + key;
}

QCoro::Task<std::optional<CloudSession>> CloudClient::currentSession()
{
    // A copy: QCoro's co_return moves from an lvalue, which would empty the member.
    if (_loaded)
        co_return std::optional<CloudSession>(_session);
    QPointer<CloudClient> self(this);
    // Noted before the read suspends, to show afterwards whether a sign-in or sign-out took place
    // meanwhile.
    const quint64 generation = _generation;
    std::optional<QString> text;
    try {
        const QString entry = QString::fromLatin1(sessionEntry);
        auto read = _store.read(entry);
        text = co_await std::move(read);
    } catch (const SecureStoreException& error) {
        // An unreadable store counts as no session.
        qCWarning(lcCloud) << "session not readable:" << error.what();
    }
    if (!self)
        co_return std::nullopt;
    // Two first calls can both be reading the store, and a sign-in can finish during the read. The
    // text is then outdated, and adopting it would overwrite the newer session.
    if (_loaded || generation != _generation)
        co_return std::optional<CloudSession>(_session);
    // Set before the removal below suspends, so calls arriving during it answer from memory
    // instead of reading the rejected entry again.
    _loaded = true;
    if (!_adopt(text)) {
        try {
            auto remove = _store.remove(QString::fromLatin1(sessionEntry));
            co_await std::move(remove);
        } catch (const SecureStoreException& error) {
            qCWarning(lcCloud) << "stored session not removed:" << error.what();
        }
        if (!self)
            co_return std::nullopt;
    }
    co_return std::optional<CloudSession>(_session);
}

// Puts the stored text into _session. False means that the entry is unusable and the caller should
// remove it, not that there is no session: with no text at all the result is true and _session is
// empty.
bool CloudClient::_adopt(const std::optional<QString>& text)
{
    _session = text ? CloudSession::fromText(*text) : std::nullopt;
    if (text && !_session) {
        qCWarning(lcCloud) << "stored session not readable; removed";
        return false;
    }
    if (_session && !_session->projectUrl.isEmpty() && _session->projectUrl != _config.projectUrl) {
        // Its tokens would only be refused here, and its user is not this project's.
        qCWarning(lcCloud) << "stored session of another cloud project removed:"
                           << _session->projectUrl;
        _session.reset();
        return false;
    }
    // Sessions stored before they named their project are this project's.
    if (_session)
        _session->projectUrl = _config.projectUrl;
    return true;
}

QCoro::Task<std::optional<CloudSession>> CloudClient::freshSession()
{
    auto currentTask = currentSession();
    const std::optional<CloudSession> current = co_await std::move(currentTask);
    // A session with more time left than the margin is returned without a request.
    if (!current || !current->expiresBy(now(), refreshMarginSeconds))
        co_return current;
    try {
        auto refresh = refreshSession();
        // Awaited inside the try, since the task's exception surfaces at the co_await. A refusal
        // becomes "no session"; network and server failures go on to the caller, because the
        // session may still be good.
        co_return co_await std::move(refresh);
    } catch (const CloudAuthException&) {
        co_return std::nullopt;
    }
}

QCoro::Task<QUrl> CloudClient::signInAddress(QString provider, QUrl redirectTo,
                                             QList<QPair<QString, QString>> extra)
{
    // The verifier stays in the store and only its challenge goes into the address, so a code
    // caught on the way back can't be exchanged without it. The entry has one fixed name: a second
    // call replaces the verifier, and a code from the earlier address no longer matches.
    const QString verifier = Ai::Pkce::randomToken();
    const QString entry = pkceEntry(QString::fromLatin1(verifierKey));
    auto keep = _store.write(entry, verifier);
    co_await std::move(keep);
    QByteArray query = "provider=" + percentEncoded(provider) +
                       "&redirect_to=" + percentEncoded(redirectTo.toString(QUrl::FullyEncoded)) +
                       "&code_challenge=" + percentEncoded(Ai::Pkce::challenge(verifier)) +
                       "&code_challenge_method=s256";
    for (const auto& [name, value] : extra)
        query += '&' + percentEncoded(name) + '=' + percentEncoded(value);
    QUrl address = _config.address(QStringLiteral("/auth/v1/authorize"));
    // The parts are percent-encoded already, so the query is taken as it stands.
    address.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    co_return address;
}

QCoro::Task<CloudSession> CloudClient::exchangeCode(QString code)
{
    QPointer<CloudClient> self(this);
    const QString entry = pkceEntry(QString::fromLatin1(verifierKey));
    auto read = _store.read(entry);
    const std::optional<QString> verifier = co_await std::move(read);
    if (!verifier || verifier->isEmpty())
        throw CloudAuthException("no sign-in is waiting for a code");
    const Json body = {{"auth_code", code.toStdString()},
                       {"code_verifier", verifier->toStdString()}};
    std::optional<CloudSession> session;
    std::exception_ptr error;
    try {
        auto call = _tokenCall(QStringLiteral("pkce"), body);
        session = co_await std::move(call);
    } catch (...) {
        // Kept for later, because C++ does not allow co_await inside a handler and the verifier
        // has to be removed first.
        error = std::current_exception();
    }
    // A verifier serves one exchange, whatever its outcome.
    if (self) {
        auto forget = forgetVerifier();
        co_await std::move(forget);
    }
    if (error)
        std::rethrow_exception(error);
    if (!self)
        throw CloudAuthException("the cloud client closed");
    // A refresh still under way for the earlier session sees the new number and drops its answer
    // instead of overwriting this sign-in.
    ++_generation;
    _loaded = true;
    _session = session;
    // Memory is updated before the store, and the signal comes last, so its handlers already find
    // the new session. A failed write is only logged and does not undo the sign-in.
    auto keep = _keep(session);
    co_await std::move(keep);
    if (self)
        emit signedIn();
    co_return *session;
}

QCoro::Task<> CloudClient::forgetVerifier()
{
    try {
        auto remove = _store.remove(pkceEntry(QString::fromLatin1(verifierKey)));
        co_await std::move(remove);
    } catch (const SecureStoreException& failure) {
        qCWarning(lcCloud) << "verifier not removed:" << failure.what();
    }
}

QCoro::Task<CloudSession> CloudClient::refreshSession()
{
    // A refresh is already running: wait for its result instead of sending the same refresh token
    // a second time.
    if (_refreshing) {
        Completer<CloudSession> waiter;
        _refreshWaiters.push_back(waiter);
        co_return co_await waiter;
    }
    QPointer<CloudClient> self(this);
    auto currentTask = currentSession();
    const std::optional<CloudSession> current = co_await std::move(currentTask);
    if (!self)
        throw CloudAuthException("the cloud client closed");
    if (!current)
        throw CloudAuthException("no session");
    // Tested again, since loading the session may have suspended and another call may have begun a
    // refresh in that time.
    if (_refreshing) {
        Completer<CloudSession> waiter;
        _refreshWaiters.push_back(waiter);
        co_return co_await waiter;
    }
    auto refresh = _refresh(*current);
    co_return co_await std::move(refresh);
}

QCoro::Task<CloudSession> CloudClient::_refresh(CloudSession current)
{
    QPointer<CloudClient> self(this);
    // A QCoro task starts running when it is called, so no other call can come between the test in
    // refreshSession and this line.
    _refreshing = true;
    const quint64 generation = _generation;
    std::optional<CloudSession> fresh;
    std::exception_ptr error;
    try {
        const Json body = {{"refresh_token", current.refreshToken.toStdString()}};
        auto call = _tokenCall(QStringLiteral("refresh_token"), body);
        fresh = co_await std::move(call);
    } catch (...) {
        error = std::current_exception();
    }
    // The destructor has already failed the waiters, so only this caller is answered, and no
    // member is touched.
    if (!self) {
        if (error)
            std::rethrow_exception(error);
        co_return *fresh;
    }
    // Cleared before the waiters resume: one that asks for another refresh starts it, instead of
    // queueing for one that has ended.
    _refreshing = false;
    bool refused = false;
    if (generation != _generation) {
        // Signed out or signed in again meanwhile: this answer belongs to no session now.
        fresh.reset();
        error = std::make_exception_ptr(CloudAuthException("the session changed"));
    } else if (fresh) {
        _session = fresh;
    } else {
        // Sorts the failure by type. A refusal, such as status 400, ends the session; a lost
        // network or status 503 leaves it in place, so a later call can try again.
        try {
            std::rethrow_exception(error);
        } catch (const CloudAuthException&) {
            refused = true;
        } catch (...) {
        }
    }
    if (refused) {
        qCInfo(lcCloud) << "the backend refused the refresh; the session ends";
        ++_generation;
        _session.reset();
    }
    // Comes after _session is settled, so resumed waiters see the new state, and before the store
    // is written, so a slow store does not hold them up.
    _finishRefresh(fresh, error);
    // After a temporary failure the stored entry is still valid, and after a change of session it
    // belongs to the newer one; in both cases it is left alone.
    if (fresh || refused) {
        auto keep = _keep(fresh);
        co_await std::move(keep);
    }
    // Sent after the entry is removed, and only if the client survived that wait.
    if (refused && self)
        emit signedOut();
    if (error)
        std::rethrow_exception(error);
    co_return *fresh;
}

void CloudClient::_finishRefresh(const std::optional<CloudSession>& session,
                                 std::exception_ptr error)
{
    // The list is emptied before the loop, so a resumed waiter that queues again does not change
    // the vector being walked. Without a session, `error` must be set, as it is what the waiters
    // receive.
    for (Completer<CloudSession>& waiter : std::exchange(_refreshWaiters, {})) {
        if (session)
            waiter.complete(*session);
        else
            waiter.fail(error);
    }
}

// No session means that the entry is removed. Store failures end here, so callers can go on to
// their signals and results.
QCoro::Task<> CloudClient::_keep(std::optional<CloudSession> session)
{
    const QString entry = QString::fromLatin1(sessionEntry);
    try {
        if (session) {
            auto write = _store.write(entry, session->toText());
            co_await std::move(write);
        } else {
            auto remove = _store.remove(entry);
            co_await std::move(remove);
        }
    } catch (const SecureStoreException& error) {
        // The session still serves this run; the next start may have to sign in again.
        qCWarning(lcCloud) << "session not stored:" << error.what();
    }
}

QCoro::Task<CloudSession> CloudClient::_tokenCall(QString grantType, Json body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = _config.address(QStringLiteral("/auth/v1/token?grant_type=") + grantType);
    request.headers = {{"apikey", _config.publishableKey.toUtf8()},
                       {"Content-Type", "application/json"},
                       {"Accept", "application/json"}};
    request.body = QByteArray::fromStdString(body.dump());
    request.inactivityTimeoutMs = callTimeoutMs;
    auto call = fetch(std::move(request));
    const HttpResponse response = co_await std::move(call);
    if (response.status == 200) {
        // Every session the client holds, and so every one it stores, names its project.
        CloudSession session = CloudSession::fromTokenAnswer(parsedBody(response), now());
        session.projectUrl = _config.projectUrl;
        co_return session;
    }
    // CloudAuthException stands for a final refusal, on which _refresh ends the session. 408
    // (timeout) and 429 (too many requests) are temporary, so they are reported like a 5xx: 401
    // signs the user out, 429 does not.
    if (response.status >= 400 && response.status < 500 && response.status != 408 &&
        response.status != 429)
        throw CloudAuthException("the sign-in was refused: " + failureText(response));
    throw CloudHttpException(response.status, failureText(response));
}

QCoro::Task<> CloudClient::signOut()
{
    QPointer<CloudClient> self(this);
    auto currentTask = currentSession();
    // This copy is kept because the logout request needs the token after _session is cleared.
    const std::optional<CloudSession> current = co_await std::move(currentTask);
    if (!self)
        co_return;
    // Makes a refresh under way drop its answer, which would otherwise bring the session back
    // after the sign-out.
    ++_generation;
    _loaded = true;
    _session.reset();
    // Callers waiting on a refresh fail now instead of waiting for an answer that no longer
    // counts.
    _finishRefresh(std::nullopt, std::make_exception_ptr(CloudAuthException("signed out")));
    auto forget = _keep(std::nullopt);
    co_await std::move(forget);
    // Sent before the backend is asked, so a slow or missing network does not delay it. It is sent
    // even when there was no session to end.
    if (self)
        emit signedOut();
    if (!current)
        co_return;
    HttpRequest request;
    request.method = "POST";
    request.url = _config.address(QStringLiteral("/auth/v1/logout?scope=local"));
    request.headers = {{"apikey", _config.publishableKey.toUtf8()},
                       {"Authorization", bearer(*current)},
                       {"Content-Type", "application/json"}};
    request.inactivityTimeoutMs = callTimeoutMs;
    try {
        auto call = fetch(std::move(request));
        co_await std::move(call);
    } catch (const std::exception& error) {
        // The session is gone here all the same; the backend lets it expire.
        qCInfo(lcCloud) << "sign-out not confirmed:" << error.what();
    }
}

QCoro::Task<HttpResponse> CloudClient::_withSession(HttpRequest request)
{
    request.inactivityTimeoutMs = callTimeoutMs;
    const auto withToken = [this, &request](const CloudSession& session) {
        // The headers go on a copy, so `request` stays without a token and the second try does not
        // carry the old one beside the new.
        HttpRequest sent = request;
        sent.headers.prepend({"apikey", _config.publishableKey.toUtf8()});
        sent.headers.prepend({"Authorization", bearer(session)});
        return sent;
    };
    auto freshTask = freshSession();
    const std::optional<CloudSession> session = co_await std::move(freshTask);
    if (!session)
        throw CloudAuthException("no session");
    auto first = fetch(withToken(*session));
    HttpResponse response = co_await std::move(first);
    if (response.status != 401)
        co_return response;
    // A token the backend no longer takes gets one refresh and one more try, never more.
    auto refresh = refreshSession();
    // If the refresh fails, its exception goes to the caller in place of the 401 response.
    const CloudSession renewed = co_await std::move(refresh);
    auto second = fetch(withToken(renewed));
    // Returned whatever its status, so a second 401 reaches the caller as an ordinary response.
    co_return co_await std::move(second);
}

} // namespace Tavrin::Cloud
