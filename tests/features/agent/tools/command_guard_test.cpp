/*
 * Passes command lines to blockedReason as plain text and compares the whole result: the exact
 * label of the shape that blocked the command, or an empty optional when it may go on. Each test
 * feeds GuardCase rows to expectGuard, which uses EXPECT macros, so one failing row doesn't hide
 * those after it. The tests share only a constant label and start no command, so their order
 * doesn't matter.
 */
#include "features/agent/tools/command_guard.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

// Label for a recursive delete whose target may leave the project folder. The whole string is
// compared, so it must match the guard's text letter for letter.
const char* const outside = "Remove-Item -Recurse fora da pasta do projeto";

struct GuardCase
{
    const char* command;
    const char* label; // nullptr: allowed, left to the user's confirmation
};

// The failure message may dereference reason: gtest evaluates the streamed operands only when the
// comparison fails, and differing from nullopt means a value is present.
void expectGuard(const GuardCase& c)
{
    const std::optional<QString> reason = blockedReason(QString::fromUtf8(c.command));
    if (c.label)
        EXPECT_EQ(reason, std::optional<QString>(QString::fromUtf8(c.label))) << c.command;
    else
        EXPECT_EQ(reason, std::nullopt) << c.command << " -> " << reason->toStdString();
}

TEST(CommandGuard, BlocksEachDestructiveShape)
{
    // Spellings of one shape share a label: "RD /S /Q build" answers "rmdir /s", and
    // --force-with-lease answers "git push --force". Letter case, an .exe suffix and flags
    // standing apart must not change the result.
    const GuardCase cases[] = {
        {"rm -rf node_modules", "rm -rf"},
        {"rm -fr build", "rm -rf"},
        {"rm -r build -f", "rm -rf"},
        {"rm -f a.txt -r b", "rm -rf"},
        {"del /s /q *.tmp", "del /s"},
        {"erase /s old", "erase /s"},
        {"rmdir /s build", "rmdir /s"},
        {"RD /S /Q build", "rmdir /s"},
        {"format c:", "format"},
        {"cmd /c format.com d: /q", "format"},
        {"Format-Volume -DriveLetter D", "Format-Volume"},
        {"Get-Disk 1 | Clear-Disk -RemoveData", "Clear-Disk"},
        {"diskpart /s script.txt", "diskpart"},
        {"Stop-Computer", "desligar o computador"},
        {"Restart-Computer -Force", "desligar o computador"},
        {"shutdown /s /t 0", "desligar o computador"},
        {"SHUTDOWN.EXE /r", "desligar o computador"},
        {"reg delete HKCU\\Software\\X /f", "apagar registro"},
        {"reg.exe delete HKLM\\Software\\X", "apagar registro"},
        {"Remove-ItemProperty -Path HKLM:\\Software\\X -Name Y", "apagar registro"},
        {"cipher /w:C:\\", "cipher /w"},
        {"git push --force-with-lease", "git push --force"},
        {"git push -f origin main", "git push --force"},
        {"Git Push origin main --FORCE", "git push --force"},
        {"Set-ExecutionPolicy Unrestricted", "Set-ExecutionPolicy"},
    };
    for (const GuardCase& c : cases)
        expectGuard(c);
}

TEST(CommandGuard, FirstShapeInTheTableGivesTheLabel)
{
    // Both lines also hold a recursive delete of a drive root, yet the answer isn't the outside
    // label.
    expectGuard({"rm -rf C:\\ ; shutdown /s", "rm -rf"});
    expectGuard({"shutdown /s; Remove-Item -Recurse C:\\", "desligar o computador"});
}

TEST(CommandGuard, LetsLookAlikesThrough)
{
    // Near misses: in "feature-f" the -f is part of a branch name, and in "dir | findstr /s x" the
    // /s belongs to findstr.
    const GuardCase cases[] = {
        {"rm notes.txt", nullptr},
        {"npm run format", nullptr},
        {"dotnet format src", nullptr},
        {"prettier --format x:y", nullptr},
        {"del file.txt", nullptr},
        {"dir | findstr /s x", nullptr},
        {"Get-ExecutionPolicy", nullptr},
        {"reg query HKLM\\Software", nullptr},
        {"cipher /e secret", nullptr},
        {"git push origin main", nullptr},
        {"git push origin feature-f", nullptr},
        {"echo shutdowns", nullptr},
        {"npm install", nullptr},
        // "." stops at a carriage return as in ECMAScript; PowerShell ends the statement there.
        {"git push origin main\r -f", nullptr},
    };
    for (const GuardCase& c : cases)
        expectGuard(c);
}

TEST(CommandGuard, RecursiveDeleteMustStayInsideTheProject)
{
    // Relative paths are judged by where they end: src/../../x goes down one level and up two, so
    // it lands above the project. Plain names stay inside, and words after a pipe aren't targets
    // of the delete before it.
    const GuardCase cases[] = {
        {"Remove-Item -Recurse -Force C:\\Users\\ana", outside},
        {"Remove-Item -Recurse ..\\outro", outside},
        {"Remove-Item -Recurse src/../../x", outside},
        {"Remove-Item -Recurse $env:TEMP\\x", outside},
        {"Remove-Item -Recurse %TEMP%", outside},
        {"ri -r ~/x", outside},
        {"rm -r /tmp/x", outside},
        {"Remove-Item -Recurse *", outside},
        {"Remove-Item -Recurse .", outside},
        {"Remove-Item -Recurse '*'", outside},
        {"Remove-Item -r \"C:\\x\"", outside},
        {"Remove-Item -Recurse dist; Remove-Item -Recurse \\\\server\\share", outside},
        // PowerShell separates words at a no-break space too.
        {"Remove-Item\u00a0-Recurse\u00a0C:\\x", outside},
        {"Remove-Item -Recurse dist", nullptr},
        {"Remove-Item -Recurse -Force node_modules, .next", nullptr},
        {"Remove-Item C:\\temp\\a.txt", nullptr},
        {"Get-ChildItem *.log | Remove-Item -Recurse", nullptr},
        {"Remove-Item -Recurse build | Out-Null", nullptr},
    };
    for (const GuardCase& c : cases)
        expectGuard(c);
}

} // namespace
} // namespace Tavrin::Agent
