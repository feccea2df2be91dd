/*
 * Checks how .gitignore text becomes rules and how those rules judge a path. The tests climb from
 * the glob translation to a parsed line with its flags and anchoring, then to one rule's decision
 * below its base folder, and last to a whole file given as text or read from disk. A decision is
 * true for ignored, false for brought back and empty when the rule has nothing to say.
 */
#include "features/files/git_ignore.h"

#include "core/file_error.h"

#include "support/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Tavrin::Files {
namespace {

TEST(GitIgnoreRule, TranslatesGlobsToRegularExpressions)
{
    struct Case
    {
        const char* glob;
        const char* regex;
    };
    const Case cases[] = {
        {"*.log", R"([^/]*\.log)"},
        {"file?.txt", R"(file[^/]\.txt)"},
        {"**/temp", "(?:.*/)?temp"},
        {"docs/**/b.md", R"(docs/(?:.*/)?b\.md)"},
        {"a**b", "a.*b"},
        {"x/**", "x/.*"},
        {"**", ".*"},
        {"[!a]*.js", R"([^a][^/]*\.js)"},
        {"[a-c]x", "[a-c]x"},
        {"[abc", R"(\[abc)"},
        {"a]b", R"(a\]b)"},
        {R"(a+b(c)|{d}$^)", R"(a\+b\(c\)\|\{d\}\$\^)"},
        {R"(back\slash)", R"(back\\slash)"},
        // ECMAScript class meanings written so PCRE reads them alike.
        {"[]x", "(?!)x"},
        {"[!]x", R"([\s\S]x)"},
        {"[[:x:]", R"([\[:x:])"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GitIgnoreRule::_globToRegex(QString::fromUtf8(c.glob)),
                  QString::fromUtf8(c.regex))
            << c.glob;
}

TEST(GitIgnoreRule, ParsesFlagsAndAnchoring)
{
    struct Case
    {
        const char* line;
        bool rule;
        bool negated;
        bool directoryOnly;
        const char* regex;
    };
    // A slash at the start or in the middle ties the pattern to the base with ^, but a trailing
    // one just sets directoryOnly, so dist/ still matches at any depth. Lines left empty once !
    // and / are taken off give no rule.
    const Case cases[] = {
        {"", false, false, false, ""},
        {"   ", false, false, false, ""},
        {"# comment", false, false, false, ""},
        {"!", false, false, false, ""},
        {"/", false, false, false, ""},
        {"!/", false, false, false, ""},
        {"*.log", true, false, false, R"((?:^|.*/)[^/]*\.log\z)"},
        {"*.log  \t\r", true, false, false, R"((?:^|.*/)[^/]*\.log\z)"},
        {"  lead", true, false, false, R"((?:^|.*/)  lead\z)"},
        {"!keep.txt", true, true, false, R"((?:^|.*/)keep\.txt\z)"},
        {"dist/", true, false, true, R"((?:^|.*/)dist\z)"},
        {"/dist", true, false, false, R"(^dist\z)"},
        {"docs/*.md", true, false, false, R"(^docs/[^/]*\.md\z)"},
        {"!/out/", true, true, true, R"(^out\z)"},
        {R"(\#notes)", true, false, false, R"((?:^|.*/)#notes\z)"},
        {R"(\!important)", true, false, false, R"((?:^|.*/)!important\z)"},
    };
    for (const Case& c : cases) {
        const std::optional<GitIgnoreRule> rule =
            GitIgnoreRule::parse(QString::fromUtf8(c.line), QStringLiteral("src"));
        ASSERT_EQ(rule.has_value(), c.rule) << c.line;
        if (!rule)
            continue;
        EXPECT_EQ(rule->base, QStringLiteral("src")) << c.line;
        EXPECT_EQ(rule->negated, c.negated) << c.line;
        EXPECT_EQ(rule->directoryOnly, c.directoryOnly) << c.line;
        EXPECT_EQ(rule->regex.pattern(), QString::fromUtf8(c.regex)) << c.line;
    }
}

TEST(GitIgnoreRule, DecidesOnlyBelowItsBase)
{
    struct Case
    {
        const char* line;
        const char* base;
        const char* path;
        bool isDir;
        std::optional<bool> decision;
    };
    // Matching is relative to the base: src/a/gen counts as a/gen, which "gen" matches and "/gen"
    // does not. The base must be followed by a slash, hence srcx/gen is not below src.
    const Case cases[] = {
        {"gen", "src", "src/gen", false, true},
        {"gen", "src", "src/a/gen", true, true},
        {"gen", "src", "gen", false, std::nullopt},
        {"gen", "src", "srcx/gen", false, std::nullopt},
        {"gen", "src", "src", true, std::nullopt},
        {"/gen", "src", "src/a/gen", false, std::nullopt},
        {"!gen", "", "a/gen", false, false},
        {"out/", "", "out", false, std::nullopt},
        {"out/", "", "out", true, true},
        {"*.LOG", "", "a.log", false, std::nullopt},
        // A name ending in a line break is not "*.log".
        {"*.log", "", "a.log\n", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const GitIgnoreRule rule =
            *GitIgnoreRule::parse(QString::fromUtf8(c.line), QString::fromUtf8(c.base));
        EXPECT_EQ(rule.decide(QString::fromUtf8(c.path), c.isDir), c.decision)
            << c.line << " in '" << c.base << "' on " << c.path;
    }
}

TEST(GitIgnoreRule, RefusesABracketClassThatDoesNotCompile)
{
    // The range runs backwards, which the regular expression engine rejects, and parse() already
    // reports it.
    EXPECT_THROW(GitIgnoreRule::parse(QStringLiteral("[z-a].txt"), QString()),
                 GitIgnoreFormatException);
}

TEST(GitIgnore, SplitsLinesAtLineFeedsOnly)
{
    const QList<GitIgnoreRule> rules =
        GitIgnore::parseFile(u"a\r\n\r\n# note\nb\nc\rd\n!b\n", QString());
    // The input gives a, b, c\rd and !b. The carriage return after a is trimmed as trailing blank,
    // the line holding just one is empty, and the one inside c\rd stays part of the name.
    ASSERT_EQ(rules.size(), 4);
    GitIgnore ignore{rules};
    EXPECT_EQ(ignore.decide(u"a", false), true);
    EXPECT_EQ(ignore.decide(u"c\rd", false), true);
    EXPECT_EQ(ignore.decide(u"c", false), std::nullopt);
    EXPECT_EQ(ignore.decide(u"b", false), false) << "the last deciding rule wins";
}

TEST(GitIgnore, ReadsUtf8WithOrWithoutAByteOrderMark)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral(".gitignore"));
    const auto write = [&path](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };

    // The literal is split because a is a hex digit and would be read into the \xBF escape. A mark
    // left in the text would become part of the pattern and stop it matching.
    write("\xEF\xBB\xBF"
          "a\xC3\xA7\xC3\xA3o.txt\n");
    const GitIgnore ignore{GitIgnore::readFile(path, QString())};
    EXPECT_EQ(ignore.decide(u"ação.txt", false), true);

    write("caf\xE9.txt\n");
    EXPECT_THROW(GitIgnore::readFile(path, QString()), GitIgnoreFormatException);

    // The path is a directory, so reading fails as a file system error, not a format error.
    EXPECT_THROW(GitIgnore::readFile(temp.path(), QString()), FileSystemException);
}

} // namespace
} // namespace Tavrin::Files
