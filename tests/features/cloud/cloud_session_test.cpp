#include "features/cloud/cloud_config.h"
#include "features/cloud/cloud_session.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Cloud {
namespace {

TEST(CloudConfig, ConfiguredOnlyWhereTokensStayPrivate)
{
    const struct
    {
        const char* url;
        const char* key;
        bool configured;
    } cases[] = {
        {"https://abc.supabase.co", "sb_publishable_0123456789", true},
        {"http://127.0.0.1:54321", "key", true},
        {"http://localhost:54321", "key", true},
        {"http://[::1]:54321", "key", true},
        {"http://abc.supabase.co", "key", false}, // the session would travel in the clear
        {"https://abc.supabase.co", "", false},
        {"https://abc.supabase.co", "   ", false},
        {"", "key", false},
        {"https://abc.supabase.co/rest", "key", false},
        {"file:///etc", "key", false},
        {"abc.supabase.co", "key", false},
    };
    for (const auto& c : cases) {
        const CloudConfig config{QString::fromUtf8(c.url), QString::fromUtf8(c.key)};
        EXPECT_EQ(config.configured(), c.configured) << c.url << " / " << c.key;
    }
    EXPECT_EQ(CloudConfig{"https://abc.supabase.co"}.functionUri(),
              QUrl("https://abc.supabase.co/functions/v1/ia"));
}

TEST(CloudSession, ReadsTheTokenAnswerAndKeepsItsOwnText)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const Json answer = {{"access_token", "at"},     {"token_type", "bearer"},
                         {"expires_in", 3600},       {"expires_at", 1'700'003'600},
                         {"refresh_token", "rt"},    {"user", {{"id", "u-1"}, {"email", "a@b.c"}}}};
    const CloudSession session = CloudSession::fromTokenAnswer(answer, now);
    EXPECT_EQ(session.accessToken, "at");
    EXPECT_EQ(session.refreshToken, "rt");
    EXPECT_EQ(session.expiresAt, 1'700'003'600);
    EXPECT_EQ(session.user, (CloudUser{"u-1", "a@b.c"}));
    EXPECT_EQ(CloudSession::fromText(session.toText()), session);
    EXPECT_FALSE(session.expiresBy(now, 60));
    EXPECT_TRUE(session.expiresBy(now.addSecs(3600 - 60), 60));

    Json withoutExpiryTime = answer;
    withoutExpiryTime.erase("expires_at");
    EXPECT_EQ(CloudSession::fromTokenAnswer(withoutExpiryTime, now).expiresAt, 1'700'003'600);

    for (const char* missing : {"user", "access_token", "refresh_token"}) {
        Json broken = answer;
        broken.erase(missing);
        EXPECT_THROW(CloudSession::fromTokenAnswer(broken, now), CloudAuthException) << missing;
    }
    Json userWithoutId = answer;
    userWithoutId["user"].erase("id");
    EXPECT_THROW(CloudSession::fromTokenAnswer(userWithoutId, now), CloudAuthException);
    EXPECT_THROW(CloudSession::fromTokenAnswer(Json::array(), now), CloudAuthException);

    for (const char* stored : {"", "not json", "{}", R"({"access_token":"a","user":{}})"})
        EXPECT_FALSE(CloudSession::fromText(QString::fromUtf8(stored))) << stored;
}

} // namespace
} // namespace Tavrin::Cloud
