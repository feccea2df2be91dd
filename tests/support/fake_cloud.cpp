/*
 * Runs an HTTP server that imitates the application's cloud: sign-in, table reads, functions and
 * the public version manifest. Both constructors call route(), which ties paths to handlers; the
 * handlers check the caller through access() and answer from maps held in memory. Sign-in runs
 * authorize(), then exchange(), then refresh(), linked by a flow, a session and its tokens.
 * Payments begin in checkout() and credit the balance when setStatus() first marks them paid.
 * Tests prepare and inspect the same maps through the remaining methods, and expiry is measured
 * against _now, not the machine's clock.
 */
#include "support/fake_cloud.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <set>

namespace Tavrin::Testing {

namespace {

using Json = nlohmann::json;

const QByteArray jsonType = "application/json";

// The JSON library holds strings as UTF-8, so Qt text is converted here before it goes into a
// value.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Reading a non-string with get<std::string>() would throw. Returning a null QString instead lets
// callers treat an absent, mistyped or empty field alike, with one isEmpty() test.
QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

FakeReply answer(int code, const Json& body)
{
    return FakeReply::status(code, QByteArray::fromStdString(body.dump()), jsonType);
}

QString randomText(int length)
{
    // bounded() excludes its upper limit, so the index stays inside the alphabet. The global
    // generator gives different text on each run, so tests have to read tokens and keys rather
    // than expect fixed ones.
    static const QByteArray alphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString result;
    for (int i = 0; i < length; ++i)
        result += QChar(alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size()))));
    return result;
}

QUrlQuery queryOf(const QByteArray& path)
{
    // Without a question mark indexOf() gives -1, and mid(0) would then take the whole path for a
    // query; that case yields an empty query instead.
    const qsizetype mark = path.indexOf('?');
    return QUrlQuery(mark < 0 ? QString() : QString::fromUtf8(path.mid(mark + 1)));
}

QString queryValue(const QUrlQuery& query, const QString& key)
{
    // Full decoding turns a percent-encoded address such as the one in redirect_to back into plain
    // text. A missing key gives an empty string.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// An unparsable body reads as null, which every caller refuses as the wrong shape.
Json parseBody(const QByteArray& body)
{
    // The final false turns exceptions off: malformed text gives a discarded value, for which
    // is_object() is false. Callers need that test before value(), which throws on anything but an
    // object.
    return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

// Sign-in errors carry the numeric status in "code" and the symbolic name in "error_code", whereas
// restError() puts its symbolic name in "code".
Json authError(int code, const char* errorCode, const char* message)
{
    return Json{{"code", code}, {"error_code", errorCode}, {"msg", message}};
}

Json restError(const char* code, const QString& message, const Json& details = nullptr)
{
    return Json{
        {"code", code}, {"details", details}, {"hint", nullptr}, {"message", utf8(message)}};
}

// -1, 0 or 1; missing or non-numeric parts count as 0, so "1.2" equals "1.2.0".
int compareVersions(const QString& a, const QString& b)
{
    // Parts are compared as numbers, so "1.10" is newer than "1.9": the first parts tie, then 10
    // beats 9, though plain text order would say the opposite. value() past the end of a list
    // gives an empty string, which toInt() reads as 0.
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int x = left.value(i).toInt();
        const int y = right.value(i).toInt();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Prices are in cents, so p20 is 2000. Zero means an unknown pack, and checkout() relies on that
// to refuse it, so no real pack may cost 0.
qint64 packCents(const QString& pack)
{
    if (pack == u"p20")
        return 2000;
    if (pack == u"p50")
        return 5000;
    if (pack == u"p100")
        return 10000;
    return 0;
}

// route() registers one path for each name. A name added here also needs its own branch in
// function(), because whatever matches no branch there ends in deletion().
const QStringList functionNames = {QStringLiteral("ia"), QStringLiteral("bonus-boas-vindas"),
                                   QStringLiteral("checkout-criar"),
                                   QStringLiteral("excluir-conta")};

} // namespace

FakeCloud::FakeCloud()
    : _publishableKey(QStringLiteral("sb_publishable_") + randomText(31))
    , _now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)
{
    route();
}

// The caller picks the port and the key, so both can be known before the object exists. The other
// constructor makes a random key instead.
FakeCloud::FakeCloud(quint16 port, const QString& publishableKey)
    : _server(Scheme::http, nullptr, port)
    , _publishableKey(publishableKey)
    , _now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)
{
    route();
}

FakeCloud::~FakeCloud() = default;

// Signs a user in without the browser steps. The id must come from an existing user, since
// sessionJson() looks it up with at(), which throws for an unknown one.
nlohmann::json FakeCloud::issueSession(const QString& userId)
{
    QString accessToken;
    const QString refreshToken = newSession(userId, &accessToken);
    return sessionJson(userId, accessToken, refreshToken);
}

// The handlers capture this, so the object must stay at the same address for as long as the server
// can call them.
void FakeCloud::route()
{
    // Everything but the browser's navigation and public storage goes through the gateway,
    // which refuses a request without the project's key before the service sees it.
    const auto keyed = [this](std::function<FakeReply(const RecordedRequest&)> inner) {
        // A request refused here never reaches its handler, so it leaves no trace in the state: a
        // function call without the key is missing from functionCalls(), and a refresh without it
        // is not counted.
        return [this, inner](const RecordedRequest& request) {
            if (!hasApiKey(request))
                return answer(401, Json{{"message", "Invalid API key"}});
            return inner(request);
        };
    };

    _server.handle("GET", "/auth/v1/authorize",
                   [this](const RecordedRequest& request) { return authorize(request); });
    _server.handle("POST", "/auth/v1/token",
                   keyed([this](const RecordedRequest& request) { return token(request); }));
    _server.handle("POST", "/auth/v1/logout",
                   keyed([this](const RecordedRequest& request) { return logout(request); }));
    _server.handle("GET", "/auth/v1/user",
                   keyed([this](const RecordedRequest& request) { return user(request); }));
    for (const QString& table : {QStringLiteral("profiles"), QStringLiteral("pagamentos")}) {
        // The table name is captured by value because the loop variable is gone by the time a
        // request arrives; the function names below follow the same rule.
        _server.handle("GET", "/rest/v1/" + table.toUtf8(),
                       keyed([this, table](const RecordedRequest& request) {
                           return select(table, request);
                       }));
    }
    for (const QString& name : functionNames) {
        _server.handle("POST", "/functions/v1/" + name.toUtf8(),
                       keyed([this, name](const RecordedRequest& request) {
                           return function(name, request);
                       }));
    }
    _server.handle("GET", "/storage/v1/object/public/versoes/versao.json",
                   [this](const RecordedRequest&) { return manifest(); });
    // The fallback is keyed too, so an unknown path without the key gets 401 and only a request
    // with the key learns that it is a 404.
    _server.handleOthers(keyed([this](const RecordedRequest& request) { return other(request); }));
}

// No balance means a user without a profile row, which is different from a row holding 0: the
// first makes a profile query come back empty. Each call makes a new user, even for an email
// already present.
QString FakeCloud::addUser(const QString& email, std::optional<qint64> balanceCents)
{
    User user;
    user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    user.email = email;
    if (balanceCents)
        user.balance = Json(*balanceCents);
    const QString id = user.id;
    _users[id] = user;
    return id;
}

// An unknown email gets a user with a balance of 0 at once; a user who already exists keeps the
// present balance.
void FakeCloud::setSignInUser(const QString& email)
{
    _signInEmail = email;
    if (userId(email).isEmpty())
        addUser(email, 0);
}

QString FakeCloud::userId(const QString& email) const
{
    for (const auto& [id, user] : _users) {
        if (user.email == email)
            return id;
    }
    return {};
}

// The value may be any JSON, so a test can store text or null as the balance. select() then
// returns it unchanged, while balanceCents() reports no balance. It also brings back a row dropped
// by removeProfile(); an unknown user is ignored.
void FakeCloud::setProfileBalance(const QString& userId, const nlohmann::json& value)
{
    const auto user = _users.find(userId);
    if (user != _users.end())
        user->second.balance = value;
}

// Only the row goes; the user and the sessions stay. Such a user can still call the service, but
// finds no profile, and credit() has no effect.
void FakeCloud::removeProfile(const QString& userId)
{
    const auto user = _users.find(userId);
    if (user != _users.end())
        user->second.balance.reset();
}

// Empty for an unknown user, a missing row or a value that is not a JSON integer, so 2000.0 or
// "2000" counts as no balance.
std::optional<qint64> FakeCloud::balanceCents(const QString& userId) const
{
    const auto user = _users.find(userId);
    if (user == _users.end() || !user->second.balance || !user->second.balance->is_number_integer())
        return std::nullopt;
    return user->second.balance->get<qint64>();
}

void FakeCloud::revokeSessions(const QString& userId)
{
    // The ids are gathered first because endSession() erases from _sessions, which would
    // invalidate the iterator of a loop still running over it.
    QStringList ended;
    for (const auto& [id, session] : _sessions) {
        if (session.userId == userId)
            ended.append(id);
    }
    for (const QString& id : ended)
        endSession(id);
}

// Counts reads of the payment's status by the application, from its first read and not from this
// call. With n at 3, two reads show the old status and the third shows the new one; if two reads
// have already happened, the very next one changes it. A second call replaces the plan.
void FakeCloud::payOnPoll(const QString& paymentId, int n, const QString& status)
{
    _planned[paymentId] = PlannedStatus{n, status};
}

// Goes through setStatus() so that a payment marked paid here credits the balance just as a
// planned one does.
void FakeCloud::setPaymentStatus(const QString& paymentId, const QString& status)
{
    const auto payment = _payments.find(paymentId);
    if (payment != _payments.end())
        setStatus(payment->second, status);
}

// Returns a copy taken now; later status changes do not show in it.
std::optional<FakeCloud::Payment> FakeCloud::payment(const QString& paymentId) const
{
    const auto payment = _payments.find(paymentId);
    if (payment == _payments.end())
        return std::nullopt;
    return payment->second;
}

// Calls come in order of arrival and include those answered 401 for a bad session, because
// function() records before it checks access.
QList<RecordedRequest> FakeCloud::functionCalls(const QString& name) const
{
    QList<RecordedRequest> calls;
    for (const auto& [called, request] : _functionCalls) {
        if (called == name)
            calls.append(request);
    }
    return calls;
}

bool FakeCloud::hasApiKey(const RecordedRequest& request) const
{
    return request.header("apikey") == _publishableKey.toUtf8();
}

// The out parameters are written only when the result is valid, so in the other cases the caller's
// strings keep what they held. Tokens of an ended session have been erased and therefore read as
// invalid, not expired.
FakeCloud::Access FakeCloud::access(const RecordedRequest& request, QString* userId,
                                    QString* token) const
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return Access::missing;
    const QString bearer = QString::fromUtf8(authorization.mid(7).trimmed());
    // The publishable key as a bearer is the anonymous role, as with no header at all.
    if (bearer == _publishableKey)
        return Access::missing;
    const auto found = _accessTokens.find(bearer);
    if (found == _accessTokens.end())
        return Access::invalid;
    // The moment of expiry itself counts as expired: with a lifetime of 3600 seconds, a token
    // works at 3599 and fails at 3600.
    if (_now >= found->second.expiresAt)
        return Access::expired;
    if (userId)
        *userId = found->second.userId;
    if (token)
        *token = bearer;
    return Access::valid;
}

// Writes three linked maps: the session holds its current refresh token, and both tokens lead back
// to the session. accessToken must not be null. The serial number keeps tokens distinct whatever
// the random part is, and refresh() draws from the same counter.
QString FakeCloud::newSession(const QString& userId, QString* accessToken)
{
    const int n = ++_serial;
    const QString sessionId = QStringLiteral("s-%1").arg(n);
    const QString refreshToken = QStringLiteral("rt-%1-%2").arg(n).arg(randomText(12));
    *accessToken = QStringLiteral("at-%1-%2").arg(n).arg(randomText(24));
    _sessions[sessionId] = Session{userId, refreshToken};
    _refreshTokens[refreshToken] = sessionId;
    _accessTokens[*accessToken] = AccessToken{userId, sessionId, _now.addSecs(_expiresIn)};
    return refreshToken;
}

// The user must still exist, since at() throws otherwise. deletion() keeps to this by ending the
// user's sessions and pending sign-ins before it erases the user.
nlohmann::json FakeCloud::sessionJson(const QString& userId, const QString& accessToken,
                                      const QString& refreshToken) const
{
    Json session{{"access_token", utf8(accessToken)},
                 {"token_type", "bearer"},
                 {"expires_in", _expiresIn},
                 {"expires_at", _now.toSecsSinceEpoch() + _expiresIn},
                 {"refresh_token", utf8(refreshToken)}};
    const User& user = _users.at(userId);
    session["user"] = Json{{"id", utf8(user.id)},
                           {"aud", "authenticated"},
                           {"role", "authenticated"},
                           {"email", utf8(user.email)},
                           {"app_metadata", {{"provider", "google"}, {"providers", {"google"}}}},
                           {"user_metadata", {{"email", utf8(user.email)}}}};
    return session;
}

// Refresh tokens stay in _refreshTokens, so presenting one later is answered as already used
// rather than not found. The argument is read again after the first erase, so callers pass their
// own copy of the id, never a reference to the key in _sessions.
void FakeCloud::endSession(const QString& sessionId)
{
    _sessions.erase(sessionId);
    std::erase_if(_accessTokens,
                  [&sessionId](const auto& entry) { return entry.second.sessionId == sessionId; });
}

void FakeCloud::credit(const QString& userId, qint64 cents)
{
    const auto user = _users.find(userId);
    if (user == _users.end() || !user->second.balance)
        return;
    Json& balance = *user->second.balance;
    // A balance that is not an integer counts as 0, so crediting 2000 to a text balance leaves
    // 2000.
    balance = (balance.is_number_integer() ? balance.get<qint64>() : 0) + cents;
}

void FakeCloud::setStatus(Payment& payment, const QString& status)
{
    // Only the change to "pago" credits. A p20 payment takes a balance of 0 to 2000, and setting
    // "pago" again leaves it at 2000; moving to another status takes nothing back.
    if (status == u"pago" && payment.status != u"pago")
        credit(payment.userId, payment.cents);
    payment.status = status;
}

FakeReply FakeCloud::authorize(const RecordedRequest& request)
{
    const QUrlQuery query = queryOf(request.path);
    // Stored before any check, so a refused request is recorded as well.
    _lastAuthorizeQuery = query.toString(QUrl::FullyEncoded);
    const QString redirect = queryValue(query, QStringLiteral("redirect_to"));
    if (queryValue(query, QStringLiteral("provider")) != u"google") {
        return answer(400, authError(400, "validation_failed",
                                     "Unsupported provider: provider is not enabled"));
    }
    if (redirect.isEmpty())
        return answer(400, authError(400, "validation_failed", "redirect_to is required"));
    if (queryValue(query, QStringLiteral("code_challenge")).isEmpty() ||
        queryValue(query, QStringLiteral("code_challenge_method"))
                .compare(u"s256", Qt::CaseInsensitive) != 0) {
        return answer(400,
                      authError(400, "validation_failed",
                                "PKCE flow requires code_challenge_method and code_challenge"));
    }

    // A redirect address may already carry a query. One ending in "?a=1" continues with "&code=",
    // while one without a query gets "?code=".
    QString target = redirect + (redirect.contains(u'?') ? u'&' : u'?');
    // The refusal applies once, and only a request that passed the checks above uses it up.
    if (_refuseNextSignIn) {
        _refuseNextSignIn = false;
        target += QStringLiteral("error=access_denied&error_description=") +
                  QString::fromLatin1(
                      QUrl::toPercentEncoding(QStringLiteral("O usuário não autorizou o acesso")));
    } else {
        // The account may be missing, for example after deletion(). Signing in again then creates
        // a new one with a new id and a balance of 0.
        QString id = userId(_signInEmail);
        if (id.isEmpty())
            id = addUser(_signInEmail, 0);
        const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The challenge is kept with the code so that exchange() can check that whoever redeems
        // the code also holds the verifier behind it.
        _flows[code] = Flow{id, queryValue(query, QStringLiteral("code_challenge"))};
        target += QStringLiteral("code=") + code;
    }
    const QByteArray location = QUrl(target).toEncoded();
    return FakeReply::status(302, "<a href=\"" + location + "\">Found</a>.", "text/html")
        .header("Location", location);
}

FakeReply FakeCloud::token(const RecordedRequest& request)
{
    // The grant type comes from the address, not from the body. The body is checked first, so
    // malformed JSON gets "bad_json" even when the grant is unknown.
    const QString grant = queryValue(queryOf(request.path), QStringLiteral("grant_type"));
    const Json body = parseBody(request.body);
    if (!body.is_object())
        return answer(400, authError(400, "bad_json", "Could not parse request body as JSON"));
    if (grant == u"pkce")
        return exchange(body);
    if (grant == u"refresh_token")
        return refresh(body);
    return answer(400, authError(400, "unsupported_grant_type", "unsupported_grant_type"));
}

FakeReply FakeCloud::exchange(const nlohmann::json& body)
{
    const QString code = text(body.value("auth_code", Json()));
    const QString verifier = text(body.value("code_verifier", Json()));
    if (code.isEmpty() || verifier.isEmpty()) {
        return answer(400, authError(400, "validation_failed",
                                     "invalid request: both auth code and code verifier should "
                                     "be non-empty"));
    }
    const auto flow = _flows.find(code);
    if (flow == _flows.end()) {
        return answer(404, authError(404, "flow_state_not_found",
                                     "invalid flow state, no valid flow state found"));
    }
    // The S256 rule of PKCE: the SHA-256 digest of the verifier in URL-safe base64 without
    // padding, so 32 bytes become 43 characters. Ordinary base64 would not match challenges
    // holding "-" or "_".
    const QByteArray digest =
        QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (QString::fromLatin1(digest) != flow->second.challenge) {
        return answer(400, authError(400, "bad_code_verifier",
                                     "code challenge does not match previously saved code "
                                     "verifier"));
    }
    // Copied out because the erase below invalidates the iterator. The code is spent only here,
    // after the verifier has matched; redeeming it a second time gives the 404 above.
    const QString userId = flow->second.userId;
    _flows.erase(flow);

    QString accessToken;
    const QString refreshToken = newSession(userId, &accessToken);
    Json session = sessionJson(userId, accessToken, refreshToken);
    // Applies to one answer only. The session itself exists and its tokens work; just the "user"
    // part is left out.
    if (_sessionWithoutUser) {
        _sessionWithoutUser = false;
        session.erase("user");
    }
    return answer(200, session);
}

FakeReply FakeCloud::refresh(const nlohmann::json& body)
{
    // Counts every attempt that gets here with a JSON body, including those refused below.
    ++_refreshCount;
    const QString presented = text(body.value("refresh_token", Json()));
    const auto known = _refreshTokens.find(presented);
    if (known == _refreshTokens.end()) {
        return answer(400, authError(400, "refresh_token_not_found",
                                     "Invalid Refresh Token: Refresh Token Not Found"));
    }
    const auto session = _sessions.find(known->second);
    // Old refresh tokens still lead to their session, which is how reuse is told from an unknown
    // token. After rt-1 is exchanged for rt-2, the session holds rt-2, so presenting rt-1 fails
    // here, as does a token whose session has ended.
    if (session == _sessions.end() || session->second.refreshToken != presented) {
        return answer(400, authError(400, "refresh_token_already_used",
                                     "Invalid Refresh Token: Already Used"));
    }

    // Rotation: a new pair in the same session; the access tokens issued before keep working
    // until they expire, the old refresh token never again.
    const int n = ++_serial;
    const QString userId = session->second.userId;
    const QString refreshToken = QStringLiteral("rt-%1-%2").arg(n).arg(randomText(12));
    const QString accessToken = QStringLiteral("at-%1-%2").arg(n).arg(randomText(24));
    session->second.refreshToken = refreshToken;
    _refreshTokens[refreshToken] = session->first;
    _accessTokens[accessToken] = AccessToken{userId, session->first, _now.addSecs(_expiresIn)};
    return answer(200, sessionJson(userId, accessToken, refreshToken));
}

FakeReply FakeCloud::logout(const RecordedRequest& request)
{
    QString userId;
    QString token;
    if (access(request, &userId, &token) != Access::valid) {
        return answer(
            401, authError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature"));
    }
    // Copied, because endSession() erases the token entry it comes from. at() cannot fail here,
    // since access() has just found this token.
    const QString sessionId = _accessTokens.at(token).sessionId;
    const QString scope = queryValue(queryOf(request.path), QStringLiteral("scope"));
    if (scope == u"local") {
        endSession(sessionId);
    } else {
        // Scope "others" spares the session making the request; any other value, or none, ends all
        // of the user's sessions, this one included.
        QStringList ended;
        for (const auto& [id, session] : _sessions) {
            if (session.userId == userId && (scope != u"others" || id != sessionId))
                ended.append(id);
        }
        for (const QString& id : ended)
            endSession(id);
    }
    return FakeReply::status(204, {}, {});
}

FakeReply FakeCloud::user(const RecordedRequest& request)
{
    QString userId;
    QString token;
    if (access(request, &userId, &token) != Access::valid) {
        return answer(
            401, authError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature"));
    }
    // Only the "user" part of the session form is returned, so the empty refresh token passed in
    // never leaves this method.
    return answer(200, sessionJson(userId, token, {})["user"]);
}

FakeReply FakeCloud::select(const QString& table, const RecordedRequest& request)
{
    QString userId;
    switch (access(request, &userId)) {
    case Access::expired:
        return answer(401, restError("PGRST301", QStringLiteral("JWT expired")));
    case Access::invalid:
        return answer(401, restError("PGRST301", QStringLiteral("JWSError JWSInvalidSignature")));
    // userId stays empty in this case and matches no row, so the answer is 200 with an empty list
    // rather than an error.
    case Access::missing: // the anonymous role, which row-level security shows nothing
    case Access::valid:
        break;
    }

    const QStringList columns =
        table == u"profiles"
            ? QStringList{QStringLiteral("id"), QStringLiteral("saldo_centavos")}
            : QStringList{QStringLiteral("id"), QStringLiteral("status"), QStringLiteral("user"),
                          QStringLiteral("pack"), QStringLiteral("cents")};
    const auto missingColumn = [&table](const QString& column) {
        return answer(
            400,
            restError("42703", QStringLiteral("column %1.%2 does not exist").arg(table, column)));
    };

    // Only what the application asks: a column list, "eq." filters and a limit.
    const QUrlQuery query = queryOf(request.path);
    QStringList selected =
        queryValue(query, QStringLiteral("select")).split(u',', Qt::SkipEmptyParts);
    if (selected.isEmpty() || selected == QStringList{QStringLiteral("*")})
        selected = columns;
    for (const QString& column : selected) {
        if (!columns.contains(column))
            return missingColumn(column);
    }
    std::optional<int> limit;
    QList<QPair<QString, QString>> filters;
    // "order" and "offset" are accepted but have no effect; rows come in the order of the map. Any
    // other key is taken as a column filter, so it must name a known column.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == u"select" || key == u"order" || key == u"offset")
            continue;
        if (key == u"limit") {
            limit = value.toInt();
            continue;
        }
        if (!columns.contains(key))
            return missingColumn(key);
        if (!value.startsWith(u"eq.")) {
            return answer(400, restError("PGRST100",
                                         QStringLiteral("failed to parse filter (%1)").arg(value)));
        }
        // Drops the three characters of "eq.", so "eq.pendente" filters on "pendente".
        filters.append({key, value.mid(3)});
    }

    // Every row as text for the filters, and as JSON for the answer.
    QList<Json> rows;
    if (table == u"profiles") {
        for (const auto& [id, user] : _users) {
            if (user.balance && id == userId)
                rows.append(Json{{"id", utf8(id)}, {"saldo_centavos", *user.balance}});
        }
    } else {
        // Only ids are gathered here. The loop below fills in the rest from the stored payment,
        // which it may also have to change.
        for (const auto& [id, payment] : _payments) {
            if (payment.userId == userId)
                rows.append(Json{{"id", utf8(id)}});
        }
    }
    // A row must pass all the filters. Values that are not strings are compared in their JSON
    // form, so cents of 2000 match "eq.2000".
    const auto matches = [&filters](const Json& row) {
        for (const auto& [column, value] : filters) {
            const Json& cell = row.value(utf8(column), Json());
            const QString cellText =
                cell.is_string() ? text(cell) : QString::fromStdString(cell.dump());
            if (cellText != value)
                return false;
        }
        return true;
    };

    Json result = Json::array();
    for (Json row : rows) {
        if (table == u"pagamentos") {
            // A reference, so that a planned status change reaches the stored payment and not a
            // copy.
            Payment& payment = _payments.at(text(row["id"]));
            row = Json{{"id", utf8(payment.id)},
                       {"status", utf8(payment.status)},
                       {"user", utf8(payment.userId)},
                       {"pack", utf8(payment.pack)},
                       {"cents", payment.cents}};
            // Filters run before the poll is counted, so asking for one payment does not advance
            // the others. They see the status before the planned change: a query for "pendente"
            // can return the row that turns "pago" in this very answer.
            if (!matches(row))
                continue;
            if (selected.contains(u"status")) {
                const int poll = ++_polls[payment.id];
                const auto planned = _planned.find(payment.id);
                // Using "at least" lets a plan whose number has already passed take effect on the
                // next read. The plan is erased once applied, so it cannot override a status set
                // later.
                if (planned != _planned.end() && poll >= planned->second.poll) {
                    setStatus(payment, planned->second.status);
                    _planned.erase(planned);
                    // The row was built from the old status, so it is refreshed for this answer to
                    // show the change.
                    row["status"] = utf8(payment.status);
                }
            }
        } else if (!matches(row)) {
            continue;
        }
        if (limit && int(result.size()) >= *limit)
            break;
        Json picked = Json::object();
        for (const QString& column : selected)
            picked[utf8(column)] = row[utf8(column)];
        result.push_back(picked);
    }

    // The single-object form the service offers when asked for it.
    if (request.header("Accept").startsWith("application/vnd.pgrst.object+json")) {
        // The object form needs exactly one row. A user whose profile was removed gets 406 with
        // "The result contains 0 rows", where the list form would give an empty array.
        if (result.size() != 1) {
            return answer(
                406, restError("PGRST116",
                               QStringLiteral("JSON object requested, multiple (or no) "
                                              "rows returned"),
                               "The result contains " + std::to_string(result.size()) + " rows"));
        }
        return answer(200, result[0]);
    }
    return answer(200, result)
        .header("Content-Range",
                result.empty() ? QByteArray("*/*")
                               : "0-" + QByteArray::number(qsizetype(result.size()) - 1) + "/*");
}

FakeReply FakeCloud::function(const QString& name, const RecordedRequest& request)
{
    // Recorded before access is checked, so tests can also see calls made with a missing, expired
    // or invalid session.
    _functionCalls.append({name, request});
    QString userId;
    switch (access(request, &userId)) {
    case Access::missing:
        return answer(401, Json{{"code", 401}, {"message", "Missing authorization header"}});
    case Access::expired:
    case Access::invalid:
        return answer(401, Json{{"code", 401}, {"message", "Invalid JWT"}});
    case Access::valid:
        break;
    }
    // This branch takes the whole request because it reads a header as well as the body.
    if (name == u"ia")
        return ia(userId, request);

    const Json body = parseBody(request.body);
    if (name == u"bonus-boas-vindas")
        return bonus(userId, body);
    if (name == u"checkout-criar")
        return checkout(userId, body);
    return deletion(userId, body);
}

FakeReply FakeCloud::ia(const QString& userId, const RecordedRequest& request)
{
    const QString version = QString::fromUtf8(request.header("x-tavrin-versao"));
    // An empty minimum switches the check off. When one is set, a request without the version
    // header counts as too old, while "1.2" satisfies a minimum of "1.2.0".
    if (!_minimumVersion.isEmpty() &&
        (version.isEmpty() || compareVersions(version, _minimumVersion) < 0)) {
        return FakeReply::error(426, QStringLiteral("Atualize o Tavrin Code"));
    }
    const Json body = parseBody(request.body);
    if (!body.is_object() || !body.value("messages", Json()).is_array())
        return FakeReply::error(400, QStringLiteral("Pedido inválido"));
    // A missing or non-integer balance is refused just like an empty one.
    const std::optional<qint64> balance = balanceCents(userId);
    if (!balance || *balance <= 0)
        return FakeReply::error(402, QStringLiteral("Saldo insuficiente"));

    // Charged before the reply is built, whether or not the client reads the stream to its end.
    // The balance may go negative: 1 cent less a cost of 5 leaves -4, and the next call gets 402.
    _users.at(userId).balance = Json(*balance - _iaCostCents);
    FakeReply reply = FakeReply::stream();
    for (const QString& piece : std::as_const(_iaReply))
        reply.send(sse::text(piece));
    // The cost is held in cents and reported in whole units of currency, so 250 is sent as 2.5.
    return reply.send(sse::usage(10, 5, double(_iaCostCents) / 100, 0, QStringLiteral("BRL")))
        .send(sse::done());
}

FakeReply FakeCloud::bonus(const QString& userId, const nlohmann::json& body)
{
    // Counts each claim that passed the access check, including those refused below.
    ++_bonusClaims;
    static const QRegularExpression fingerprint(QStringLiteral("^[0-9a-f]{64}$"));
    const QString device = body.is_object() ? text(body.value("dispositivo", Json())) : QString();
    if (!fingerprint.match(device).hasMatch())
        return answer(400, Json{{"error", "dispositivo inválido"}});

    User& user = _users.at(userId);
    // The bonus is given once per user and once per device. A user without a profile row is turned
    // down before anything is marked, so a later claim can still succeed. deletion() keeps the
    // device list, so a new account on the same device gets nothing.
    if (user.bonusCredited || _creditedDevices.contains(device) || !user.balance)
        return answer(200, Json{{"creditado", false}});
    user.bonusCredited = true;
    _creditedDevices.append(device);
    credit(userId, _bonusCents);
    return answer(200, Json{{"creditado", true}, {"centavos", _bonusCents}});
}

FakeReply FakeCloud::checkout(const QString& userId, const nlohmann::json& body)
{
    const QString pack = body.is_object() ? text(body.value("pacote", Json())) : QString();
    if (packCents(pack) == 0)
        return answer(400, Json{{"error", "pacote inválido"}});

    // Creating the payment credits nothing; the balance changes when its status becomes "pago".
    // The serial only grows, so ids run pay_1, pay_2 and are not reused after an account is
    // deleted.
    const QString id = QStringLiteral("pay_%1").arg(++_paymentSerial);
    _payments[id] = Payment{id, QStringLiteral("pendente"), userId, pack, packCents(pack)};
    return answer(200, Json{{"id", utf8(id)},
                            {"url", utf8(QStringLiteral("https://checkout.stripe.test/") + id)}});
}

FakeReply FakeCloud::deletion(const QString& userId, const nlohmann::json& body)
{
    // The whole object is compared, so an extra field or a different case in the word is refused.
    if (body != Json{{"confirmar", "EXCLUIR"}})
        return answer(400, Json{{"error", "confirmação inválida"}});
    // Fails once, and before anything has been erased, so the same request can be repeated and
    // then succeeds.
    if (_failNextDeletion) {
        _failNextDeletion = false;
        return answer(500, Json{{"error", "falhou"}});
    }

    // Forgotten entirely: its refresh tokens are then unknown, not merely used.
    std::set<QString> sessions;
    // The session ids must be gathered before revokeSessions(), which empties the only link from
    // the user to these refresh tokens.
    for (const auto& [id, session] : _sessions) {
        if (session.userId == userId)
            sessions.insert(id);
    }
    std::erase_if(_refreshTokens,
                  [&sessions](const auto& entry) { return sessions.contains(entry.second); });
    revokeSessions(userId);
    std::erase_if(_payments,
                  [&userId](const auto& entry) { return entry.second.userId == userId; });
    // Pending sign-ins go too; a code redeemed after the deletion would otherwise open a session
    // for a user who no longer exists.
    std::erase_if(_flows, [&userId](const auto& entry) { return entry.second.userId == userId; });
    _users.erase(userId);
    return answer(200, Json{{"ok", true}});
}

FakeReply FakeCloud::manifest() const
{
    if (!_manifest) {
        return answer(
            404,
            Json{{"statusCode", "404"}, {"error", "not_found"}, {"message", "Object not found"}});
    }
    // The bytes are sent exactly as they were set, without parsing, so malformed content reaches
    // the application as it is.
    return FakeReply::status(200, *_manifest, jsonType);
}

FakeReply FakeCloud::other(const RecordedRequest& request) const
{
    // The query is cut off so that it does not end up in the table name:
    // "/rest/v1/notas?select=id" reports "public.notas", the prefix being nine characters long.
    const QByteArray path = request.path.split('?').constFirst();
    if (path.startsWith("/rest/v1/")) {
        const QString table = QString::fromUtf8(path.mid(9));
        return answer(
            404, restError("PGRST205", QStringLiteral("Could not find the table 'public.%1' in "
                                                      "the schema cache")
                                           .arg(table)));
    }
    if (path.startsWith("/functions/v1/"))
        return answer(404,
                      Json{{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
    return answer(404, Json{{"message", "no Route matched with those values"}});
}

} // namespace Tavrin::Testing
