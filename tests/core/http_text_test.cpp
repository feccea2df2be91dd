#include "core/http_text.h"
#include "core/number_text.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

TEST(Utf8, AcceptsWellFormedAndRefusesMalformedSequences)
{
    struct Case
    {
        const char* label;
        QByteArray bytes;
        bool valid;
    };
    const Case cases[] = {
        {"ascii", "data: oi", true},
        {"two-byte", "a\xC3\xA7\xC3\xA3o", true},
        {"three-byte", "\xE2\x80\xA6", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"lone continuation", "\x80", false},
        {"overlong two-byte", "\xC0\xAF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"truncated at end", "ok\xE2\x80", false},
        {"bad continuation", "\xC3\x28", false},
        {"invalid lead byte", "\xFF", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.label;
    EXPECT_THROW(decodeUtf8Strict("\xC3"), InvalidResponseException);
}

TEST(DecodeBody, FollowsTheDeclaredCharset)
{
    const QByteArray utf8 = "pre\xC3\xA7o";
    const QByteArray latin1 = "pre\xE7o";
    EXPECT_EQ(decodeBody(utf8, "application/json"), QStringLiteral("preço"));
    EXPECT_EQ(decodeBody(utf8, "text/plain; charset=UTF-8"), QStringLiteral("preço"));
    EXPECT_EQ(decodeBody(utf8, "text/plain; charset=\"utf-8\""), QStringLiteral("preço"));
    EXPECT_EQ(decodeBody(latin1, "text/plain"), QStringLiteral("preço"));
    EXPECT_EQ(decodeBody(latin1, ""), QStringLiteral("preço"));
    EXPECT_EQ(decodeBody(latin1, "text/html; charset=iso-8859-1"), QStringLiteral("preço"));
    EXPECT_EQ(decodeBody(latin1, "text/plain; charset=no-such-charset"), QStringLiteral("preço"));
    EXPECT_THROW(decodeBody(latin1, "application/json"), InvalidResponseException);
}

TEST(ShortestDecimal, WritesTheShortestRoundTripWithAPoint)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"}, {7.5, "7.5"}, {10.0, "10.0"}, {2.5, "2.5"},
        {0.1, "0.1"}, {-1.25, "-1.25"}, {1.0 / 3.0, "0.3333333333333333"},
        {7.5 - 0.1, "7.4"}, {123456789.0, "123456789.0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(shortestDecimal(value), QString::fromLatin1(text)) << text;
}

} // namespace
} // namespace Tavrin
