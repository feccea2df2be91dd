#pragma once

// A stateful stand-in for the cloud backend on 127.0.0.1: Google sign-in through authorize and
// the PKCE code exchange, sessions with expiring access tokens and rotating refresh tokens,
// sign-out, the "profiles" and "pagamentos" tables behind row-level security, the four
// functions, and the update manifest in public storage.
//
// Time is a scripted clock, so expiries happen when the test says. Every answer comes from the
// state; server() still takes queued answers for any route, which come first, so a test can
// inject HTML, pauses, drops or odd statuses between real answers.

#include "support/fake_openrouter.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <optional>

namespace Tavrin::Testing {

class FakeCloud
{
public:
    struct Payment
    {
        QString id;
        QString status;
        QString userId;
        QString pack;
        qint64 cents = 0;
    };

    FakeCloud();
    // On a fixed port with a fixed key, for a program built with that address and key.
    FakeCloud(quint16 port, const QString& publishableKey);
    ~FakeCloud();
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    FakeOpenRouter& server() { return _server; }
    // "http://127.0.0.1:PORT"
    QString baseUrl() const { return _server.baseUrl(); }
    // Required in the "apikey" header of every call but the browser's and public storage.
    QString publishableKey() const { return _publishableKey; }

    // Scripted clock; starts at 2026-01-01T12:00:00Z.
    QDateTime now() const { return _now; }
    void setNow(const QDateTime& now) { _now = now.toUTC(); }
    void advance(std::chrono::seconds by) { _now = _now.addSecs(by.count()); }
    // Lifetime of access tokens issued from now on (3600 unless set).
    void setExpiresIn(qint64 seconds) { _expiresIn = seconds; }

    // Users. A user without a balance has no profile row.
    QString addUser(const QString& email, std::optional<qint64> balanceCents = 0);
    // The Google account the next authorize picks; unknown e-mails become users with 0 cents.
    void setSignInUser(const QString& email);
    QString userId(const QString& email) const; // empty when there is none
    bool hasUser(const QString& userId) const { return _users.contains(userId); }
    void setProfileBalance(const QString& userId, const nlohmann::json& value);
    void removeProfile(const QString& userId);
    // Nothing without a profile row or when the value is not a whole number.
    std::optional<qint64> balanceCents(const QString& userId) const;

    // Sign-in.
    void refuseNextSignIn() { _refuseNextSignIn = true; }
    void setSessionWithoutUser(bool on) { _sessionWithoutUser = on; }
    // The query of the last authorize, as sent.
    QString lastAuthorizeQuery() const { return _lastAuthorizeQuery; }
    void revokeSessions(const QString& userId);
    // A new session for the user, as the token endpoint answers it (as if signed in earlier).
    nlohmann::json issueSession(const QString& userId);
    int refreshCount() const { return _refreshCount; }

    // Function "ia".
    void setMinimumVersion(const QString& version) { _minimumVersion = version; }
    void setIaReply(const QStringList& pieces) { _iaReply = pieces; }
    void setIaCostCents(qint64 cents) { _iaCostCents = cents; }

    // Function "bonus-boas-vindas".
    void setBonusCents(qint64 cents) { _bonusCents = cents; }
    int bonusClaims() const { return _bonusClaims; }

    // Payments. Ids are "pay_1", "pay_2", ... in order of creation, so a test may name one
    // before the application creates it.
    // The payment's status becomes status on its n-th status select (counted from its
    // creation); "pago" adds the pack's cents to the balance.
    void payOnPoll(const QString& paymentId, int n, const QString& status = QStringLiteral("pago"));
    void setPaymentStatus(const QString& paymentId, const QString& status);
    std::optional<Payment> payment(const QString& paymentId) const;
    int statusPolls(const QString& paymentId) const { return _polls.value(paymentId); }

    // Function "excluir-conta".
    void failNextDeletion() { _failNextDeletion = true; }

    // Public storage.
    void setManifest(const QByteArray& json) { _manifest = json; }

    // Calls of a function by name ("ia", "bonus-boas-vindas", ...), in order.
    QList<RecordedRequest> functionCalls(const QString& name) const;

private:
    struct User
    {
        QString id;
        QString email;
        std::optional<nlohmann::json> balance; // the profile row's value; none: no row
        bool bonusCredited = false;
    };
    struct AccessToken
    {
        QString userId;
        QString sessionId;
        QDateTime expiresAt;
    };
    struct Session
    {
        QString userId;
        QString refreshToken; // the only one that still refreshes
    };
    struct Flow
    {
        QString userId;
        QString challenge;
    };
    enum class Access { valid, missing, expired, invalid };

    void route();
    bool hasApiKey(const RecordedRequest& request) const;
    Access access(const RecordedRequest& request, QString* userId, QString* token = nullptr) const;
    QString newSession(const QString& userId, QString* accessToken);
    nlohmann::json sessionJson(const QString& userId, const QString& accessToken,
                               const QString& refreshToken) const;
    void endSession(const QString& sessionId);
    void credit(const QString& userId, qint64 cents);
    void setStatus(Payment& payment, const QString& status);

    FakeReply authorize(const RecordedRequest& request);
    FakeReply token(const RecordedRequest& request);
    FakeReply exchange(const nlohmann::json& body);
    FakeReply refresh(const nlohmann::json& body);
    FakeReply logout(const RecordedRequest& request);
    FakeReply user(const RecordedRequest& request);
    FakeReply select(const QString& table, const RecordedRequest& request);
    FakeReply function(const QString& name, const RecordedRequest& request);
    FakeReply ia(const QString& userId, const RecordedRequest& request);
    FakeReply bonus(const QString& userId, const nlohmann::json& body);
    FakeReply checkout(const QString& userId, const nlohmann::json& body);
    FakeReply deletion(const QString& userId, const nlohmann::json& body);
    FakeReply manifest() const;
    FakeReply other(const RecordedRequest& request) const;

    FakeOpenRouter _server;
    QString _publishableKey;
    QDateTime _now;
    qint64 _expiresIn = 3600;
    int _serial = 0;

    std::map<QString, User> _users;
    QString _signInEmail = QStringLiteral("ana@example.com");
    bool _refuseNextSignIn = false;
    bool _sessionWithoutUser = false;
    QString _lastAuthorizeQuery;
    std::map<QString, Flow> _flows;
    std::map<QString, AccessToken> _accessTokens;
    std::map<QString, Session> _sessions;
    std::map<QString, QString> _refreshTokens; // every refresh token issued -> its session
    int _refreshCount = 0;

    QString _minimumVersion;
    QStringList _iaReply = {QStringLiteral("Olá! "), QStringLiteral("Tudo certo.")};
    qint64 _iaCostCents = 7;

    qint64 _bonusCents = 500;
    int _bonusClaims = 0;
    QList<QString> _creditedDevices;

    int _paymentSerial = 0;
    std::map<QString, Payment> _payments;
    QMap<QString, int> _polls;
    struct PlannedStatus
    {
        int poll = 0;
        QString status;
    };
    std::map<QString, PlannedStatus> _planned;

    bool _failNextDeletion = false;
    std::optional<QByteArray> _manifest;
    QList<QPair<QString, RecordedRequest>> _functionCalls;
};

} // namespace Tavrin::Testing
