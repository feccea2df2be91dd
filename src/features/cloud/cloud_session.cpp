#include "features/cloud/cloud_session.h"

namespace Tavrin::Cloud {

QString jsonText(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto member = object.find(key);
    return member != object.end() && member->is_string()
               ? QString::fromStdString(member->get<std::string>())
               : QString();
}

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
    result.accessToken = jsonText(session, "access_token");
    result.refreshToken = jsonText(session, "refresh_token");
    result.expiresAt = session["expires_at"].get<qint64>();
    result.user = {jsonText(session["user"], "id"), jsonText(session["user"], "email")};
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
    if (expiresAt != answer.end() && expiresAt->is_number())
        session.expiresAt = expiresAt->get<qint64>();
    else if (expiresIn != answer.end() && expiresIn->is_number())
        session.expiresAt = now.toSecsSinceEpoch() + expiresIn->get<qint64>();
    else
        throw CloudAuthException("the session has no expiry");
    return session;
}

} // namespace Tavrin::Cloud
