#include "features/agent/tools/search_prefilter.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <random>

namespace Tavrin::Agent {
namespace {

TEST(SearchPrefilter, NamesOnlyTextEveryMatchContains)
{
    const struct
    {
        const char* query;
        bool regex;
        const char* required; // nullptr: none can be named
    } cases[] = {
        {"[A-Za-z]+_never_(here|there)[0-9]", true, "_never_"},
        {"abc", true, "abc"},
        {"ab?cde", true, "cde"},      // b may be absent, and a then stands alone
        {"xy+zw", true, "xy"},        // y is there at least once, so the run stops after it
        {"ab*cd", true, "cd"},
        {"a{0,3}bc", true, "bc"},
        {"abc{2}de", true, "abc"},    // a count ends the run; "2}de" is no text of the match
        {"a{,2}", true, ",2"},       // not a count but JavaScript's literal brace, which breaks the run
        {"ab+?cd", true, "ab"},
        {"\\$\\d\\/path", true, "/path"},
        {"foo\\.bar", true, "foo.bar"},
        {"a.b^c$", true, "a"},
        {"(?<=pre)post", true, "post"},
        {"x(?!\\s)yz", true, "yz"},
        {"[]a]bcd", true, "bcd"},    // "[]" is a whole class in JavaScript; "]" breaks the run
        {"ação", true, "ação"},
        {"one|two", true, nullptr},
        {"(a)\\1zzz", true, nullptr},
        {"\\x41BC", true, nullptr},
        {"\\u0041BC", true, nullptr},
        {"\\k<x>yz", true, nullptr},
        {"\\w+\\d", true, nullptr},
        {"(unclosed", true, nullptr},
        {"ALPHA", false, "ALPHA"},
        {"kelvin", false, "elvin"},   // k also matches the Kelvin sign without regard to case
        {"class", false, "cla"},
        {"maçã", false, "ma"},
        {"", false, nullptr},
        {"ks", false, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<RequiredText> text = requiredText(QString::fromUtf8(c.query), c.regex);
        if (!c.required) {
            EXPECT_FALSE(text) << c.query << " -> " << text->bytes.toStdString();
            continue;
        }
        ASSERT_TRUE(text) << c.query;
        EXPECT_EQ(text->bytes, QByteArray(c.required)) << c.query;
        EXPECT_EQ(text->ignoreCase, !c.regex) << c.query;
    }
}

// The vector scan against a plain search, on random texts over a small alphabet so that
// candidates and near misses are everywhere, at every alignment and near both ends.
TEST(SearchPrefilter, FindsExactlyWhatAPlainSearchFinds)
{
    std::mt19937 random(7);
    const char alphabet[] = "abAB_xX";
    for (const char* needle : {"a", "ab", "aB_x", "xxa", "B_AbX"}) {
        for (const bool ignoreCase : {false, true}) {
            const BytePrefilter prefilter(RequiredText{needle, ignoreCase});
            for (int round = 0; round < 400; ++round) {
                QByteArray haystack;
                const int length = int(random() % 70);
                for (int i = 0; i < length; ++i)
                    haystack += alphabet[random() % 7];
                const bool expected = ignoreCase
                                          ? haystack.toLower().contains(QByteArray(needle).toLower())
                                          : haystack.contains(needle);
                EXPECT_EQ(prefilter.mayMatch(haystack), expected)
                    << needle << " in " << haystack.toStdString() << " ignoreCase " << ignoreCase;
            }
        }
    }
}

} // namespace
} // namespace Tavrin::Agent
