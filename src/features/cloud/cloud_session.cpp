/*
 * Turns a token answer or stored text into a checked session, and a session back into text. Both
 * readers take strings through jsonText and the expiry through seconds(), and both insist on two
 * tokens and a user id. A bad token answer throws, while bad stored text yields nothing. A
 * negative expiry becomes 0, so such a session counts as already expired.
 */
#include "features/cloud/cloud_session.h"

#include <algorithm>
#include <cmath>

namespace Tavrin::Cloud {

namespace {

// A JSON number of seconds within [0, latestExpiry]; nothing when it is negative or not finite.
// A fraction is dropped, which errs towards the earlier expiry.
std::optional<qint64> seconds(const Json& number)
{
    constexpr qint64 latest = CloudSession::latestExpiry;
    // Compared while still unsigned: a value above the signed range would turn negative if it were
    // cast first.
    if (number.is_number_unsigned())
        return qint64(std::min(number.get<quint64>(), quint64(latest)));
    if (number.is_number_integer()) {
        const qint64 value = number.get<qint64>();
        return value < 0 ? std::nullopt : std::optional(std::min(value, latest));
    }
    const double value = number.get<double>();
    if (!std::isfinite(value) || value < 0)
        return std::nullopt;
    // The limit is tested before the cast, because converting a double that does not fit the
    // integer type is undefined.
    return value >= double(latest) ? latest : qint64(value);
}

} // namespace

QString jsonText(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto member = object.find(key);
    return member != object.end() && member->is_string()
               ? QString::fromStdString(member->get<std::string>())
               : QString();
}

// The boundary counts as expired: with expiresAt 1000 and a margin of 60, this is true from second
// 940 on.
bool CloudSession::expiresBy(const QDateTime& now, qint64 margin) const
{
    return now.toSecsSinceEpoch() + margin >= expiresAt;
}

QString CloudSession::toText() const
{
    Json session = {
        {"access_token", accessToken.toStdString()},
        {"refresh_token", refreshToken.toStdString()},
        {"expires_at", expiresAt},
        {"user", {{"id", user.id.toStdString()}, {"email", user.email.toStdString()}}},
    };
    // Left out when empty; fromText reads a missing member back as an empty project, so the round
    // trip keeps the value.
    if (!projectUrl.isEmpty())
        session["project_url"] = projectUrl.toStdString();
    return QString::fromStdString(session.dump());
}

std::optional<CloudSession> CloudSession::fromText(const QString& stored)
{
    const Json session = Json::parse(stored.toStdString(), nullptr, false);
    // A missing project_url is accepted, but one of another type rejects the whole text. The
    // expiry must be an integer, as toText writes it.
    if (!session.is_object() || !session.contains("user") || !session["user"].is_object() ||
        !session.contains("expires_at") || !session["expires_at"].is_number_integer() ||
        (session.contains("project_url") && !session["project_url"].is_string()))
        return std::nullopt;
    CloudSession result;
    result.accessToken = jsonText(session, "access_token");
    result.refreshToken = jsonText(session, "refresh_token");
    result.expiresAt = seconds(session["expires_at"]).value_or(0);
    result.user = {jsonText(session["user"], "id"), jsonText(session["user"], "email")};
    result.projectUrl = jsonText(session, "project_url");
    // The email is not tested, since a session may lack one.
    if (result.accessToken.isEmpty() || result.refreshToken.isEmpty() || result.user.id.isEmpty())
        return std::nullopt;
    return result;
}

CloudSession CloudSession::fromTokenAnswer(const Json& answer, const QDateTime& now)
{
    if (!answer.is_object())
        throw CloudAuthException("the session is not a JSON object");
    CloudSession session;
    session.accessToken = jsonText(answer, "access_token");
    session.refreshToken = jsonText(answer, "refresh_token");
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty())
        throw CloudAuthException("the session has no tokens");
    const auto user = answer.find("user");
    if (user == answer.end() || !user->is_object() || jsonText(*user, "id").isEmpty())
        throw CloudAuthException("the session has no user");
    session.user = {jsonText(*user, "id"), jsonText(*user, "email")};
    const auto expiresAt = answer.find("expires_at");
    const auto expiresIn = answer.find("expires_in");
    // The absolute time is preferred; the lifetime, which depends on this machine's clock, is used
    // only when expires_at is missing or not a number.
    if (expiresAt != answer.end() && expiresAt->is_number()) {
        session.expiresAt = seconds(*expiresAt).value_or(0);
    } else if (expiresIn != answer.end() && expiresIn->is_number()) {
        const std::optional<qint64> lifetime = seconds(*expiresIn);
        // Both terms lie within [0, latestExpiry], so the sum cannot overflow.
        const qint64 start = std::clamp(now.toSecsSinceEpoch(), qint64(0), latestExpiry);
        // With now at 1000 and expires_in 3600, the expiry is 4600. A negative lifetime gives 0,
        // an expiry already passed.
        session.expiresAt = lifetime ? std::min(start + *lifetime, latestExpiry) : 0;
    } else {
        throw CloudAuthException("the session has no expiry");
    }
    return session;
}

} // namespace Tavrin::Cloud
