#include "features/cloud/cloud_session.h"

namespace Tavrin::Cloud {

namespace {

QString text(const Json& object, const char* key)
{
    const auto member = object.find(key);
    return member != object.end() && member->is_string()
               ? QString::fromStdString(member->get<std::string>())
               : QString();
}

} // namespace

bool CloudSession::expiresBy(const QDateTime& now, qint64 margin) const
{
    return now.toSecsSinceEpoch() + margin >= expiresAt;
}

QString CloudSession::toText() const
{
    const Json session = {
        {"access_token", accessToken.toStdString()},
        {"refresh_token", refreshToken.toStdString()},
        {"expires_at", expiresAt},
        {"user", {{"id", user.id.toStdString()}, {"email", user.email.toStdString()}}},
    };
    return QString::fromStdString(session.dump());
}

std::optional<CloudSession> CloudSession::fromText(const QString& stored)
{
    const Json session = Json::parse(stored.toStdString(), nullptr, false);
    if (!session.is_object() || !session.contains("user") || !session["user"].is_object() ||
        !session.contains("expires_at") || !session["expires_at"].is_number_integer())
        return std::nullopt;
    CloudSession result;
    result.accessToken = text(session, "access_token");
    result.refreshToken = text(session, "refresh_token");
    result.expiresAt = session["expires_at"].get<qint64>();
    result.user = {text(session["user"], "id"), text(session["user"], "email")};
    if (result.accessToken.isEmpty() || result.refreshToken.isEmpty() || result.user.id.isEmpty())
        return std::nullopt;
    return result;
}

CloudSession CloudSession::fromTokenAnswer(const Json& answer, const QDateTime& now)
{
    if (!answer.is_object())
        throw CloudAuthException("the session is not a JSON object");
    CloudSession session;
    session.accessToken = text(answer, "access_token");
    session.refreshToken = text(answer, "refresh_token");
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty())
        throw CloudAuthException("the session has no tokens");
    const auto user = answer.find("user");
    if (user == answer.end() || !user->is_object() || text(*user, "id").isEmpty())
        throw CloudAuthException("the session has no user");
    session.user = {text(*user, "id"), text(*user, "email")};
    const auto expiresAt = answer.find("expires_at");
    const auto expiresIn = answer.find("expires_in");
    if (expiresAt != answer.end() && expiresAt->is_number())
        session.expiresAt = expiresAt->get<qint64>();
    else if (expiresIn != answer.end() && expiresIn->is_number())
        session.expiresAt = now.toSecsSinceEpoch() + expiresIn->get<qint64>();
    else
        throw CloudAuthException("the session has no expiry");
    return session;
}

} // namespace Tavrin::Cloud
