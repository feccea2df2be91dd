/*
 * Checks the plain values behind the cloud client without a network: which configurations count as
 * usable, and how a session is read from a token answer or from stored text. The two readers
 * differ on bad input: a token answer throws, while stored text gives no session. Both bring the
 * expiry into the range from 0 to the latest allowed time, so later comparisons with the clock
 * cannot overflow. The current time is passed in, which keeps every expected number fixed.
 */
#include "features/cloud/cloud_config.h"
#include "features/cloud/cloud_session.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tavrin::Cloud {
namespace {

// Plain HTTP is accepted for loopback hosts only. The address must have a scheme and host but no
// path, since the function's path is appended to it, and a key made of spaces counts as missing.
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
    // The address is built from the URL alone, so it is available even though this config has no
    // key.
    EXPECT_EQ(CloudConfig{"https://abc.supabase.co"}.functionUri(),
              QUrl("https://abc.supabase.co/functions/v1/ia"));
}

TEST(CloudSession, ReadsTheTokenAnswerAndKeepsItsOwnText)
{
    // The answer states its expiry twice, and both agree: 1,700,000,000 plus 3600 seconds is
    // 1,700,003,600.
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
    // The second argument is a margin in seconds. At 3540 seconds, exactly 60 remain, and that
    // already counts as expired, so the limit itself is included.
    EXPECT_FALSE(session.expiresBy(now, 60));
    EXPECT_TRUE(session.expiresBy(now.addSecs(3600 - 60), 60));

    // Without an absolute time, the expiry is the given clock plus the lifetime, which leads to
    // the same number.
    Json withoutExpiryTime = answer;
    withoutExpiryTime.erase("expires_at");
    EXPECT_EQ(CloudSession::fromTokenAnswer(withoutExpiryTime, now).expiresAt, 1'700'003'600);

    // Each of these members is required on its own. The email is not among them, and answers
    // further down do without it.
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

// No number from the backend or the store overflows an expiry or leaves it in the far past
// by wrapping; one that makes no sense counts as passed.
TEST(CloudSession, KeepsEveryExpiryWithinRange)
{
    const qint64 start = 1'700'000'000;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(start, Qt::UTC);
    constexpr qint64 latest = CloudSession::latestExpiry;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Finite numbers are cut to whole seconds and clamped: 1e300 becomes the latest time and -5
    // becomes 0. An infinity or NaN gives 0 in either direction, so it reads as expired and not as
    // valid for ages. A lifetime of 0 ends at the clock's own time, but -100 gives 0, not the
    // start minus 100. JSON text cannot carry infinities or NaN, so these values are built in
    // memory.
    const struct
    {
        const char* label;
        const char* member;
        Json value;
        qint64 expiresAt;
    } cases[] = {
        {"a time", "expires_at", 1'700'003'600, 1'700'003'600},
        {"a time with a fraction", "expires_at", 1'700'003'600.9, 1'700'003'600},
        {"a time past year 9999", "expires_at", 1e300, latest},
        {"the largest signed time", "expires_at", std::numeric_limits<qint64>::max(), latest},
        {"an unsigned time above the signed ones", "expires_at",
         std::numeric_limits<quint64>::max(), latest},
        {"a negative time", "expires_at", -5, 0},
        {"a very negative time", "expires_at", -1e300, 0},
        {"an infinite time", "expires_at", infinity, 0},
        {"a time that is no number", "expires_at", std::nan(""), 0},
        {"a lifetime", "expires_in", 3600, start + 3600},
        {"a lifetime with a fraction", "expires_in", 3600.9, start + 3600},
        {"no lifetime left", "expires_in", 0, start},
        {"a lifetime past year 9999", "expires_in", 1e300, latest},
        {"a lifetime that overflows the sum", "expires_in", std::numeric_limits<qint64>::max(),
         latest},
        {"an unsigned lifetime", "expires_in", std::numeric_limits<quint64>::max(), latest},
        {"a negative lifetime", "expires_in", -100, 0},
        {"the smallest lifetime", "expires_in", std::numeric_limits<qint64>::min(), 0},
        {"an infinite lifetime", "expires_in", infinity, 0},
        {"a negative infinite lifetime", "expires_in", -infinity, 0},
    };
    for (const auto& c : cases) {
        // The base answer has no expiry, so the member under test is the only source and cannot be
        // covered by the other.
        Json answer = {{"access_token", "at"}, {"refresh_token", "rt"}, {"user", {{"id", "u-1"}}}};
        answer[c.member] = c.value;
        EXPECT_EQ(CloudSession::fromTokenAnswer(answer, now).expiresAt, c.expiresAt) << c.label;
    }

    // A time given as text is no number and there is no lifetime to fall back on. Unlike an absurd
    // number, a missing expiry is an error.
    const Json withoutExpiry = {{"access_token", "at"},
                                {"refresh_token", "rt"},
                                {"expires_at", "soon"},
                                {"user", {{"id", "u-1"}}}};
    EXPECT_THROW(CloudSession::fromTokenAnswer(withoutExpiry, now), CloudAuthException);

    // A clock at the end of the range still adds a lifetime without overflow.
    const QDateTime farFuture = QDateTime::fromSecsSinceEpoch(latest, Qt::UTC);
    // The unusable time stays in the answer, so this also shows that the lifetime is used when the
    // time cannot be read.
    Json lateAnswer = withoutExpiry;
    lateAnswer["expires_in"] = std::numeric_limits<qint64>::max();
    EXPECT_EQ(CloudSession::fromTokenAnswer(lateAnswer, farFuture).expiresAt, latest);
}

// Stored text goes through the same limits as a token answer. A missing project address is
// accepted and reads as empty, but one of the wrong type makes the whole text invalid. The two
// large numbers lie at the ends of the 64-bit types: the unsigned maximum becomes the latest
// expiry and the signed minimum becomes 0.
TEST(CloudSession, StoredTextKeepsItsExpiryWithinRangeAndNamesItsProject)
{
    const struct
    {
        const char* label;
        const char* text;
        std::optional<qint64> expiresAt; // nothing: not a session
        const char* projectUrl;
    } cases[] = {
        {"this version's text",
         R"({"access_token":"a","refresh_token":"r","expires_at":5,"user":{"id":"u"},)"
         R"("project_url":"https://abc.supabase.co"})",
         5, "https://abc.supabase.co"},
        {"an earlier version's text",
         R"({"access_token":"a","refresh_token":"r","expires_at":5,"user":{"id":"u"}})", 5, ""},
        {"a project that is no text",
         R"({"access_token":"a","refresh_token":"r","expires_at":5,"user":{"id":"u"},)"
         R"("project_url":7})",
         std::nullopt, ""},
        {"an expiry above the signed numbers",
         R"({"access_token":"a","refresh_token":"r","expires_at":18446744073709551615,)"
         R"("user":{"id":"u"}})",
         CloudSession::latestExpiry, ""},
        {"a negative expiry",
         R"({"access_token":"a","refresh_token":"r","expires_at":-9223372036854775808,)"
         R"("user":{"id":"u"}})",
         0, ""},
    };
    for (const auto& c : cases) {
        const std::optional<CloudSession> session =
            CloudSession::fromText(QString::fromUtf8(c.text));
        // Has to stop the test on a mismatch, because the lines below read both optionals.
        ASSERT_EQ(session.has_value(), c.expiresAt.has_value()) << c.label;
        if (!session)
            continue;
        EXPECT_EQ(session->expiresAt, *c.expiresAt) << c.label;
        EXPECT_EQ(session->projectUrl, c.projectUrl) << c.label;
        // Writing and rereading must change nothing, also for a clamped expiry: the text then
        // holds the clamped number, not the one first read.
        EXPECT_EQ(CloudSession::fromText(session->toText()), session) << c.label;
    }
}

} // namespace
} // namespace Tavrin::Cloud
