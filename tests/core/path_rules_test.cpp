/*
 * Pins down how PathRules treats Windows and POSIX paths as plain text, with the style chosen at
 * construction, so both sets of rules run on one machine. Tables of literals drive each operation:
 * normalising, the absolute test, comparison and containment, relative paths, and splitting and
 * joining. One further test crosses whole families of odd spellings and requires the operations to
 * agree with each other, which the separate tables cannot show. A change to one operation
 * therefore has to hold in its own table and in that cross-check.
 */
#include "core/path_rules.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

constexpr PathStyle win = PathStyle::windows;
constexpr PathStyle posix = PathStyle::posix;

// Labels failure messages, since the same input text can be right for one style and wrong for the
// other.
const char* styleName(PathStyle style)
{
    return style == win ? "windows" : "posix";
}

// Serves two tests: for normalising, the input is one path; for joining, it packs two paths into
// one literal as left|right.
struct TextCase
{
    PathStyle style;
    const char* input;
    const char* expected;
};

TEST(PathRules, NormalizesByTextAlone)
{
    // A step up stops at the root, and the root of a network path includes the share:
    // \\server\share\..\x keeps both names and gives \\server\share\x. A relative path has no root
    // to stop at, so a\..\..\b uses one step to cancel a and keeps the other, giving ..\b. An
    // empty result is written as a single dot.
    const TextCase cases[] = {
        {win, R"(C:/Proj//src/./a.js)", R"(C:\Proj\src\a.js)"},
        {win, R"(c:\Proj\SRC\)", R"(c:\Proj\SRC)"},
        {win, R"(C:\Proj\src\..\..\x)", R"(C:\x)"},
        {win, R"(C:\..\..)", R"(C:\)"},
        {win, R"(\\server\share\..\x)", R"(\\server\share\x)"},
        {win, R"(//server/share/)", R"(\\server\share)"},
        {win, R"(\\srv\\share\x)", R"(\\srv\share\x)"},
        {win, R"(\\srv\)", R"(\\srv)"},
        // A first name that looks like a drive must not turn the path absolute.
        {win, R"(x\..\i:\y)", R"(.\i:\y)"},
        {win, R"(.\i:\y)", R"(.\i:\y)"},
        {win, R"(\top\..\other)", R"(\other)"},
        {win, R"(a\..\..\b)", R"(..\b)"},
        {win, R"(.\)", "."},
        {win, "", "."},
        {win, R"(C:foo)", R"(C:foo)"},
        {posix, "/a//b/./c/", "/a/b/c"},
        {posix, "/../x", "/x"},
        {posix, "a/../../b", "../b"},
        {posix, "//x", "/x"},
        {posix, R"(a\..\b)", R"(a\..\b)"},
        {posix, "./", "."},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(PathRules(c.style).normalize(QString::fromUtf8(c.input)),
                  QString::fromUtf8(c.expected))
            << styleName(c.style) << ": " << c.input;
    }
}

TEST(PathRules, RecognisesAbsolutePaths)
{
    struct Case
    {
        PathStyle style;
        const char* path;
        bool absolute;
    };
    // A Windows drive counts only as a letter, a colon and a separator together: C: and C:x are
    // relative, and 1:\x fails on the digit. A leading separator is enough without any drive.
    // Under POSIX the backslash and the drive have no meaning, so only the leading slash decides.
    const Case cases[] = {
        {win, R"(C:\x)", true},    {win, "c:/x", true},     {win, R"(\\server\share\x)", true},
        {win, R"(\x)", true},      {win, "/x", true},       {win, "C:x", false},
        {win, "C:", false},        {win, R"(1:\x)", false}, {win, "x", false},
        {win, "", false},          {posix, "/x", true},     {posix, R"(\x)", false},
        {posix, R"(C:\x)", false}, {posix, "x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathRules(c.style).isAbsolute(QString::fromUtf8(c.path)), c.absolute)
            << styleName(c.style) << ": " << c.path;
    }
}

TEST(PathRules, ComparesWithTheStylesCaseRulesAndSeparatorBoundaries)
{
    // The two flags are never both true in a row, because isWithin is strict: a path equal to the
    // parent is not inside it.
    struct Case
    {
        PathStyle style;
        const char* parent;
        const char* child;
        bool equal;
        bool within;
    };
    // Containment ends at a separator, not at a shared prefix, so C:\Proj2\a.js is outside
    // C:\Proj. Dot segments count as resolved: C:\Proj\..\x means C:\x and is outside, while
    // C:\Proj\a\..\b stays inside. A bare server such as \\srv does not contain its shares,
    // because the share belongs to the root.
    const Case cases[] = {
        {win, R"(C:\Proj\SRC)", "c:/proj/src", true, false},
        {win, R"(C:\Proj)", R"(C:\Proj\)", true, false},
        {win, R"(C:\Proj)", R"(c:\proj\Src\A.js)", false, true},
        {win, R"(C:\Proj)", R"(C:\Proj2\a.js)", false, false},
        {win, R"(C:\Proj)", R"(D:\Proj\a.js)", false, false},
        {win, R"(C:\Proj)", R"(C:\Proj\..\x)", false, false},
        {win, R"(C:\Proj)", R"(C:\Proj\a\..\b)", false, true},
        {win, R"(C:\Proj)", R"(\Proj\a.js)", false, false},
        {win, R"(C:\)", R"(C:\x)", false, true},
        {win, R"(\\srv\share)", R"(\\SRV\Share\x)", false, true},
        {win, R"(\\srv\share)", R"(\\srv\share2\x)", false, false},
        {win, R"(\\srv\\share)", R"(\\srv\share)", true, false},
        {win, R"(\\srv\)", R"(\\SRV)", true, false},
        {win, R"(\\srv\\share)", R"(\\srv\share\x)", false, true},
        {win, R"(\\srv)", R"(\\srv\share)", false, false},
        // Only ASCII letters fold.
        {win, R"(C:\É)", R"(C:\é)", false, false},
        {posix, "/proj", "/proj/", true, false},
        {posix, "/proj", "/proj/x", false, true},
        {posix, "/proj", "/Proj/x", false, false},
        {posix, "/proj", "/proj2/x", false, false},
        {posix, "/", "/x", false, true},
        {posix, ".", "../x", false, false},
        {posix, "a", "a/b", false, true},
    };
    for (const Case& c : cases) {
        const PathRules rules(c.style);
        const QString parent = QString::fromUtf8(c.parent);
        const QString child = QString::fromUtf8(c.child);
        // Called in the streamed part of each check, so the text is built just for a failing row.
        const auto label = [&c] {
            return std::string(styleName(c.style)) + ": " + c.parent + " | " + c.child;
        };
        EXPECT_EQ(rules.equals(parent, child), c.equal) << label();
        // Equality has to hold in both directions, whichever spelling comes first.
        EXPECT_EQ(rules.equals(child, parent), c.equal) << label();
        // The key must split paths exactly as equals does; otherwise a hash or map built on keys
        // would keep two entries for one path or merge two different ones.
        EXPECT_EQ(rules.comparisonKey(parent) == rules.comparisonKey(child), c.equal) << label();
        EXPECT_EQ(rules.isWithin(parent, child), c.within) << label();
        EXPECT_EQ(rules.isWithinOrEqual(parent, child), c.equal || c.within) << label();
    }
}

TEST(PathRules, WritesRelativePathsWithForwardSlashes)
{
    struct Case
    {
        PathStyle style;
        const char* path;
        const char* root;
        const char* expected;
    };
    // The root is matched by the style's case rules, but the rest keeps the spelling of the path:
    // c:\PROJ\Src\A.js from C:\Proj gives Src/A.js. A path equal to its root gives an empty text,
    // a sibling climbs with .. first, and a path on another drive stays absolute with its
    // separators turned. The name i: followed by more would read as a drive, so it gets ./ in
    // front, while i: alone is not absolute and needs none.
    const Case cases[] = {
        {win, R"(C:\Proj\src\a.js)", R"(C:\Proj)", "src/a.js"},
        {win, R"(c:\PROJ\Src\A.js)", R"(C:\Proj)", "Src/A.js"},
        {win, R"(c:\proj)", R"(C:\Proj)", ""},
        {win, R"(C:\Proj\)", R"(C:\Proj)", ""},
        {win, R"(C:\Proj\a)", R"(C:\Proj\b)", "../a"},
        {win, R"(src\a.js)", R"(C:\Proj)", "src/a.js"},
        {win, R"(D:\x\y)", R"(C:\Proj)", "D:/x/y"},
        {win, R"(\\srv\share\a\b)", R"(\\srv\share)", "a/b"},
        {win, R"(\\srv\\share\a)", R"(\\srv\share)", "a"},
        // A name that looks like a drive stays relative.
        {win, R"(C:\Proj\i:\x)", R"(C:\Proj)", "./i:/x"},
        {win, R"(C:\Proj\i:)", R"(C:\Proj)", "i:"},
        {posix, "/p/src/a.js", "/p", "src/a.js"},
        {posix, "/p", "/p/", ""},
        {posix, "/q/x", "/p", "../q/x"},
        // A backslash is part of a name here, not a separator.
        {posix, R"(/p/a\b)", "/p", R"(a\b)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathRules(c.style).relative(QString::fromUtf8(c.path), QString::fromUtf8(c.root)),
                  QString::fromUtf8(c.expected))
            << styleName(c.style) << ": " << c.path << " from " << c.root;
    }
}

// Normalising, comparing, hashing and relating paths must tell the same story about every
// path, however oddly it is spelled.
TEST(PathRules, NormalisationComparisonAndKeyAgree)
{
    // Each list mixes spellings of one path with near misses. For example, x\..\i:\x shrinks to a
    // first name that looks like a drive; without the leading dot its normal form would turn
    // absolute and no longer agree with the input.
    const struct
    {
        PathStyle style;
        QStringList paths;
    } families[] = {
        {win,
         {R"(C:\Proj)",
          R"(c:/proj/)",
          R"(C:\Proj\i:\x)",
          R"(C:\Proj\x\..\i:\x)",
          R"(i:\x)",
          R"(C:\Proj\i:)",
          R"(\\srv\x)",
          R"(\\srv\\x)",
          R"(//srv//x//)",
          R"(\\srv)",
          R"(\\srv\)",
          R"(\\\srv\x)",
          R"(\\)",
          R"(\\srv\x\y)",
          R"(\\srv\\x\y)",
          R"(\x)",
          R"(\\x)",
          "x",
          R"(x\..\i:\x)",
          R"(..\i:\x)",
          R"(.\i:\x)",
          "C:",
          "C:x",
          R"(C:\)",
          R"(C:\..)",
          ""}},
        {posix,
         {"/p", "/p/", "//p", "/p/x/../y", "/p/y", "p", "./p", R"(a\b)", "/", "", "..", "../x"}},
    };
    for (const auto& family : families) {
        const PathRules rules(family.style);
        for (const QString& a : family.paths) {
            const std::string label = std::string(styleName(family.style)) + ": " + a.toStdString();
            const QString normal = rules.normalize(a);
            // A second pass must change nothing, or stored normal forms would drift each time they
            // were normalised again.
            EXPECT_EQ(rules.normalize(normal), normal) << label;
            EXPECT_EQ(rules.isAbsolute(normal), rules.isAbsolute(a)) << label;
            EXPECT_TRUE(rules.equals(a, normal)) << label;
            EXPECT_EQ(rules.comparisonKey(a), rules.comparisonKey(normal)) << label;
            // The inner loop covers every ordered pair, each path with itself included, so equals
            // and the keys are compared in both directions.
            for (const QString& b : family.paths) {
                EXPECT_EQ(rules.equals(a, b), rules.comparisonKey(a) == rules.comparisonKey(b))
                    << label << " | " << b.toStdString();
                // Paths that are not absolute have no common root to climb to, so the round trip
                // below is limited to absolute pairs.
                if (!rules.isAbsolute(a) || !rules.isAbsolute(b))
                    continue;
                // Within the same root the relative form stays relative and leads back to `a`.
                const QString relative = rules.relative(a, b);
                // Holds across roots too: relative then returns an absolute path, and join lets an
                // absolute second part replace the first.
                EXPECT_TRUE(rules.equals(rules.join(b, relative), a))
                    << label << " from " << b.toStdString() << " -> " << relative.toStdString();
                if (rules.isAbsolute(relative)) {
                    EXPECT_TRUE(rules.equals(relative, a)) << label << " from " << b.toStdString();
                }
            }
        }
    }
}

TEST(PathRules, SplitsAndJoinsSegmentsByText)
{
    struct Case
    {
        PathStyle style;
        const char* path;
        const char* parent;
        const char* baseName;
    };
    // A root is its own parent and has an empty base name, so a loop that climbs by parent must
    // stop when the path no longer changes. Nothing is resolved or respelled: C:\a\.. splits into
    // C:\a and .., and C:/a/b/ loses its last separator but keeps forward slashes.
    const Case cases[] = {
        {win, R"(C:\a\b.txt)", R"(C:\a)", "b.txt"},
        {win, R"(C:/a/b/)", "C:/a", "b"},
        {win, R"(C:\a)", R"(C:\)", "a"},
        {win, R"(C:\)", R"(C:\)", ""},
        {win, R"(\\srv\share\a)", R"(\\srv\share)", "a"},
        {win, R"(\\srv\share)", R"(\\srv\share)", ""},
        {win, R"(C:\a\..)", R"(C:\a)", ".."},
        {win, "a", "", "a"},
        {posix, "/a/b", "/a", "b"},
        {posix, "/a", "/", "a"},
        {posix, "/", "/", ""},
        {posix, R"(/a/b\c)", "/a", R"(b\c)"},
    };
    for (const Case& c : cases) {
        const PathRules rules(c.style);
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(rules.parent(path), QString::fromUtf8(c.parent))
            << styleName(c.style) << ": " << c.path;
        EXPECT_EQ(rules.baseName(path), QString::fromUtf8(c.baseName))
            << styleName(c.style) << ": " << c.path;
    }

    // An absolute right side replaces the left. \x is absolute under Windows and wins, but under
    // POSIX it is an ordinary name and is appended after a slash. Joining to a root adds no second
    // separator.
    const TextCase joins[] = {
        {win, R"(C:\Proj|src\a)", R"(C:\Proj\src\a)"},
        {win, R"(C:\|a)", R"(C:\a)"},
        {win, R"(C:\Proj|D:\x)", R"(D:\x)"},
        {win, R"(C:\Proj|\x)", R"(\x)"},
        {posix, "/p|a/b", "/p/a/b"},
        {posix, "/|a", "/a"},
        {posix, R"(/p|\x)", R"(/p/\x)"},
    };
    for (const TextCase& c : joins) {
        // Needs exactly one bar in each input, as both parts are read by index.
        const QStringList parts = QString::fromUtf8(c.input).split(u'|');
        EXPECT_EQ(PathRules(c.style).join(parts[0], parts[1]), QString::fromUtf8(c.expected))
            << styleName(c.style) << ": " << c.input;
    }
}

} // namespace
} // namespace Tavrin
