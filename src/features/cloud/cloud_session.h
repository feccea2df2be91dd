#pragma once

// A signed-in session of the cloud account, and the failures of the cloud calls.

#include "features/ai/chat_types.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace Tavrin::Cloud {

using Ai::Json;

// A string member of a JSON object as text; empty when it is absent or not a string.
QString jsonText(const Json& object, const char* key);

struct CloudUser
{
    QString id;
    QString email; // may be empty

    bool operator==(const CloudUser&) const = default;
};

struct CloudSession
{
    // Expiry times are held within [0, latestExpiry] (the end of year 9999), so that no answer
    // can make them overflow and the clock's arithmetic on them stays exact.
    static constexpr qint64 latestExpiry = 253'402'300'799;

    QString accessToken;
    QString refreshToken;
    qint64 expiresAt = 0; // seconds since the epoch
    CloudUser user;
    // The cloud project that issued the session; empty in texts written before sessions
    // named their project.
    QString projectUrl;

    bool operator==(const CloudSession&) const = default;

    // Expired, or expiring within `margin` seconds of `now`.
    bool expiresBy(const QDateTime& now, qint64 margin) const;

    // The text kept in the secure store.
    QString toText() const;
    // Nothing when the text is not a session this application wrote.
    static std::optional<CloudSession> fromText(const QString& text);
    // The token endpoint's answer, without a project. Throws CloudAuthException when it is no
    // usable session (no tokens, no user, no expiry). An expiry that is negative or not finite
    // counts as passed.
    static CloudSession fromTokenAnswer(const Json& answer, const QDateTime& now);
};

// The authentication refused: a code that is unknown, used or does not match its verifier,
// a refresh token that was revoked, a session without a user.
class CloudAuthException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A call answered with a status other than success, or with a body that is not what the
// call expects (HTML from a proxy, JSON of another shape).
class CloudHttpException : public std::runtime_error
{
public:
    CloudHttpException(int status, const std::string& message)
        : std::runtime_error(message), _status(status)
    {
    }
    int status() const { return _status; }

private:
    int _status = 0;
};

} // namespace Tavrin::Cloud
