/*
 * Checks how a project folder confines the paths a caller names: resolve turns a path into an
 * absolute one or throws, and relative gives the part below the root. The tests with a fixed root
 * and path style look at how the path text is read. The fixture builds a temporary project beside
 * a folder it must not reach, and its tests add links before calling resolve, so that a path is
 * also judged by where its links lead on disk.
 */
#include "features/agent/tools/sandbox.h"

#include "core/file_error.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

// What resolve does with one path: the path it returns, or "outside" when it refuses.
QString outcome(const Sandbox& sandbox, const QString& path)
{
    try {
        // Only the refusal for leaving the project becomes text; other exceptions still reach the
        // test.
        return sandbox.resolve(path);
    } catch (const OutsideProjectException& error) {
        EXPECT_EQ(error.path(), path) << "the refusal carries the caller's text unchanged";
        return QStringLiteral("outside");
    }
}

// One path and its expected outcome. The Windows table gives the full path, the on-disk table the
// part after the root, because the temporary folder's name is not known beforehand.
struct Case
{
    const char* label;
    const char* path;
    const char* expected; // a path, or "outside"
};

// These paths do not exist on a Linux machine, so only the text decides.
TEST(Sandbox, FollowsTheWindowsPathRules)
{
    const Sandbox sandbox(QStringLiteral(R"(C:\Proj)"), PathStyle::windows);
    // Letter case is ignored when comparing but kept in the result. The root must match as a whole
    // folder name, so C:\Proj2 is outside, and src/../../secret.txt climbs from C:\Proj\src to
    // C:\secret.txt.
    const Case cases[] = {
        {"empty", "", R"(C:\Proj)"},
        {"spaces only", "   ", R"(C:\Proj)"},
        {"dot", ".", R"(C:\Proj)"},
        {"dot slash", "./", R"(C:\Proj)"},
        {"spaces around", "  src/app.js  ", R"(C:\Proj\src\app.js)"},
        {"dot segments inside", "src/./x/../lib//a.js", R"(C:\Proj\src\lib\a.js)"},
        {"other letter case, forward slashes", "c:/proj/Src/A.js", R"(c:\proj\Src\A.js)"},
        {"upper case", R"(C:\PROJ\src\a.js)", R"(C:\PROJ\src\a.js)"},
        {"climbs out", "src/../../secret.txt", "outside"},
        {"climbs out with backslashes", R"(..\x)", "outside"},
        {"climbs out, spaces kept", " ../x ", "outside"},
        {"absolute elsewhere", R"(C:\Windows\win.ini)", "outside"},
        {"sibling with the root as prefix", R"(C:\Proj2\a.js)", "outside"},
        {"another drive", R"(D:\Proj\a.js)", "outside"},
        {"UNC share", R"(\\server\share\a.js)", "outside"},
        {"device path", R"(\\?\C:\Proj\a.js)", "outside"},
        // The current drive is not known from the text: never taken as inside.
        {"root of the current drive", R"(\Proj\a.js)", "outside"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(sandbox, QString::fromUtf8(c.path)), QString::fromUtf8(c.expected))
            << c.label;
    }
}

TEST(Sandbox, ReportsPathsRelativeToTheRoot)
{
    const Sandbox windows(QStringLiteral("C:/Proj/"), PathStyle::windows);
    EXPECT_EQ(windows.root(), QStringLiteral(R"(C:\Proj)"));
    EXPECT_EQ(windows.relative(windows.root()), QString());
    EXPECT_EQ(windows.relative(QStringLiteral(R"(C:\Proj\src\a.js)")), QStringLiteral("src/a.js"));
    // resolve keeps c:\PROJ as typed, so relative must also ignore letter case when it takes the
    // root away.
    EXPECT_EQ(windows.relative(windows.resolve(QStringLiteral("c:/PROJ/Src/A.js"))),
              QStringLiteral("Src/A.js"));

    const Sandbox posix(QStringLiteral("/p/q/"), PathStyle::posix);
    EXPECT_EQ(posix.relative(QStringLiteral("/p/q")), QString());
    EXPECT_EQ(posix.relative(QStringLiteral("/p/q/src/a.js")), QStringLiteral("src/a.js"));
}

TEST(Sandbox, OutsideProjectTextNamesThePath)
{
    const OutsideProjectException error(QStringLiteral(" ../x "));
    EXPECT_EQ(error.text(), QStringLiteral("Caminho fora da pasta do projeto:  ../x "));
    EXPECT_STREQ(error.what(), "Caminho fora da pasta do projeto:  ../x ");
}

TEST(Sandbox, RefusesControlCharactersInPaths)
{
    const Sandbox sandbox(QStringLiteral("/p/q"), PathStyle::posix);
    for (const char16_t code : {0x00, 0x01, 0x09, 0x0a, 0x0d, 0x1f, 0x7f}) {
        // The character stands in the middle because white space at the ends is trimmed before the
        // check.
        const QString path = QStringLiteral("src/a") + QChar(code) + QStringLiteral("b.txt");
        try {
            sandbox.resolve(path);
            ADD_FAILURE() << "accepted U+" << int(code);
        } catch (const InvalidPathException& error) {
            EXPECT_EQ(error.path(), path);
        }
    }
    // The tab and the newline are escaped in the quoted path, but the code named is U+0000: the
    // other two stand at the ends, where trimming removes them.
    EXPECT_EQ(InvalidPathException(QStringLiteral("\ta\u0000b\n")).text(),
              QStringLiteral("o caminho \"\\u0009a\\u0000b\\u000A\" tem um caractere de controle "
                             "(U+0000), que não pode fazer parte de um nome de arquivo."));
    EXPECT_EQ(sandbox.resolve(QStringLiteral("\ta.txt\r\n")), QStringLiteral("/p/q/a.txt"))
        << "surrounding white space is trimmed first";
    // U+0080 and the no-break space pass inside a name, unlike the codes tried above.
    EXPECT_EQ(sandbox.resolve(QStringLiteral("a\u0080\u00a0b.txt")),
              QStringLiteral("/p/q/a\u0080\u00a0b.txt"));
}

TEST(Sandbox, MakesARelativeRootAbsoluteAgainstTheCurrentDirectory)
{
    const Sandbox sandbox(QStringLiteral("some/../proj"), PathStyle::posix);
    EXPECT_EQ(sandbox.root(), QDir::currentPath() + QStringLiteral("/proj"));
}

// A project folder beside a folder it must not reach, with links between them.
class SandboxOnDisk : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_temp.isValid());
        ASSERT_TRUE(QDir(_temp.path()).mkpath(QStringLiteral("proj/src")));
        ASSERT_TRUE(QDir(_temp.path()).mkpath(QStringLiteral("outside")));
        write(QStringLiteral("proj/src/a.js"));
        write(QStringLiteral("outside/secret.txt"));
    }

    QString at(const QString& relative) const { return _temp.path() + u'/' + relative; }

    void write(const QString& relative) const
    {
        QFile file(at(relative));
        // A failed assertion leaves only this helper; the test that called it goes on with the
        // failure recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    void link(const QString& target, const QString& relative) const
    {
        // The target is stored as given, so a relative one is read from the link's own folder:
        // src/new.txt at proj/pending.txt leads to proj/src/new.txt.
        ASSERT_TRUE(QFile::link(target, at(relative))) << relative.toStdString();
    }

    // Each test gets its own fixture object, and the folder is removed with it.
    QTemporaryDir _temp;
};

TEST_F(SandboxOnDisk, JudgesLinksByWhereTheyLead)
{
    link(at(QStringLiteral("outside")), QStringLiteral("proj/lib"));
    link(at(QStringLiteral("outside/secret.txt")), QStringLiteral("proj/secret.txt"));
    link(at(QStringLiteral("outside/not-yet.txt")), QStringLiteral("proj/dangling.txt"));
    link(at(QStringLiteral("proj/src")), QStringLiteral("proj/inner"));
    link(QStringLiteral("src/new.txt"), QStringLiteral("proj/pending.txt"));
    const Sandbox sandbox(at(QStringLiteral("proj")));
    const QString root = sandbox.root();

    // A link whose target does not exist yet is judged by where the target would be, so
    // dangling.txt is refused and pending.txt accepted. The path src/a.js/x passes although a.js
    // is a file: only the place counts.
    const Case cases[] = {
        {"plain file", "src/a.js", "/src/a.js"},
        {"file to be created", "src/new/deeper.js", "/src/new/deeper.js"},
        {"below a file", "src/a.js/x", "/src/a.js/x"},
        {"link to a folder outside", "lib", "outside"},
        {"existing file through that link", "lib/secret.txt", "outside"},
        {"new file through that link", "lib/new.js", "outside"},
        {"link to a file outside", "secret.txt", "outside"},
        {"link to a file outside not yet created", "dangling.txt", "outside"},
        {"link to a file inside not yet created", "pending.txt", "/pending.txt"},
        {"link inside keeps its name", "inner/a.js", "/inner/a.js"},
    };
    for (const Case& c : cases) {
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(outcome(sandbox, QString::fromUtf8(c.path)),
                  expected == u"outside" ? expected : root + expected)
            << c.label;
    }
}

TEST_F(SandboxOnDisk, AcceptsAProjectReachedThroughALink)
{
    // The root itself is a link here. Its real location decides what is inside, while the returned
    // paths keep the shortcut name.
    link(at(QStringLiteral("proj")), QStringLiteral("shortcut"));
    link(at(QStringLiteral("outside")), QStringLiteral("proj/lib"));
    const Sandbox sandbox(at(QStringLiteral("shortcut")));

    EXPECT_EQ(sandbox.resolve(QStringLiteral("src/a.js")), at(QStringLiteral("shortcut/src/a.js")));
    EXPECT_EQ(sandbox.resolve(QStringLiteral("src/new.js")),
              at(QStringLiteral("shortcut/src/new.js")));
    EXPECT_THROW(sandbox.resolve(QStringLiteral("lib/new.js")), OutsideProjectException);
}

TEST_F(SandboxOnDisk, LetsFileSystemErrorsThrough)
{
    // The link points to itself, so it leads nowhere; this must show up as a file system error and
    // not as a path outside the project.
    link(QStringLiteral("loop"), QStringLiteral("proj/loop"));
    const Sandbox sandbox(at(QStringLiteral("proj")));
    EXPECT_THROW(sandbox.resolve(QStringLiteral("loop/x.js")), FileSystemException);
}

TEST_F(SandboxOnDisk, KeepsTheTextCheckWhenTheProjectIsGone)
{
    // This folder is not created, so there are no links below it to follow and the text decides.
    const Sandbox sandbox(at(QStringLiteral("gone")));
    EXPECT_EQ(sandbox.resolve(QStringLiteral("a.js")), at(QStringLiteral("gone/a.js")));
    EXPECT_THROW(sandbox.resolve(QStringLiteral("../outside/secret.txt")),
                 OutsideProjectException);
}

} // namespace
} // namespace Tavrin::Agent
