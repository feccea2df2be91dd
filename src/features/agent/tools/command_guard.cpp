/*
 * Decides whether a shell command is refused, working on its text alone. The command is lowercased
 * once and tried against a fixed table of patterns; if none matches, a second pass looks at the
 * paths named by recursive deletes. The first hit ends the search and gives the label to return.
 * The compiled patterns are function-local statics, built on first use and shared by later calls.
 */
#include "features/agent/tools/command_guard.h"

#include "features/agent/tools/javascript_pattern.h"

#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace Tavrin::Agent {

namespace {

// The patterns are JavaScript's: its \s also holds the no-break and other Unicode spaces,
// which PowerShell separates words with too.
QRegularExpression ecmaScript(const QString& pattern)
{
    QRegularExpression compiled(translatedJavaScriptPattern(pattern));
    compiled.optimize();
    return compiled;
}

struct Rule
{
    // Matched without a case-insensitive option against lowercased text, so it must be written in
    // lowercase.
    QRegularExpression pattern;
    QString label;
};

const std::vector<Rule>& rules()
{
    static const std::vector<Rule> table = {
        {ecmaScript(R"(\brm\s+(-\w*r\w*f|-\w*f\w*r)\b)"), QStringLiteral("rm -rf")},
        {ecmaScript(R"(\brm\s+-r\b.*\s-f\b|\brm\s+-f\b.*\s-r\b)"), QStringLiteral("rm -rf")},
        {ecmaScript(R"(\bdel\b[^|;&]*\s/s\b)"), QStringLiteral("del /s")},
        {ecmaScript(R"(\berase\b[^|;&]*\s/s\b)"), QStringLiteral("erase /s")},
        {ecmaScript(R"(\b(rd|rmdir)\b[^|;&]*\s/s\b)"), QStringLiteral("rmdir /s")},
        {ecmaScript(R"((^|[\s;&|])format(\.com)?\s+[a-z]:)"), QStringLiteral("format")},
        {ecmaScript(R"(\bformat-volume\b)"), QStringLiteral("Format-Volume")},
        {ecmaScript(R"(\bclear-disk\b)"), QStringLiteral("Clear-Disk")},
        {ecmaScript(R"(\bdiskpart\b)"), QStringLiteral("diskpart")},
        {ecmaScript(R"(\b(stop|restart)-computer\b|\bshutdown(\.exe)?\b)"),
         QStringLiteral("desligar o computador")},
        {ecmaScript(R"(\breg(\.exe)?\s+delete\b|\bremove-itemproperty\b.*\bhk(lm|cu))"),
         QStringLiteral("apagar registro")},
        {ecmaScript(R"(\bcipher(\.exe)?\s+/w\b)"), QStringLiteral("cipher /w")},
        {ecmaScript(R"(\bgit\s+push\b.*(--force|\s-f\b))"), QStringLiteral("git push --force")},
        {ecmaScript(R"(\bset-executionpolicy\b)"), QStringLiteral("Set-ExecutionPolicy")},
    };
    return table;
}

QString withoutQuotes(QString piece)
{
    const auto isQuote = [](QChar c) {
        return c == u'"' || c == u'\'';
    };
    if (!piece.isEmpty() && isQuote(piece.front()))
        piece.remove(0, 1);
    // Tested again because a piece that was a single quote is empty by now. The ends are stripped
    // separately since splitting at spaces can leave a quote on one side only, as in "c:\my dir".
    if (!piece.isEmpty() && isQuote(piece.back()))
        piece.chop(1);
    return piece;
}

// A recursive delete is left to the user only when every path it names is relative and stays
// below the project folder.
bool deletesRecursivelyOutside(const QString& command)
{
    // Group 2 stops at a pipe, semicolon or ampersand, so "rm a; ls -r" yields " a" and the later
    // -r is not counted.
    static const QRegularExpression deletion =
        ecmaScript(R"(\b(remove-item|rm|ri|del|erase|rmdir|rd)\b([^|;&]*))");
    static const QRegularExpression recursive = ecmaScript(R"(\s-r(ecurse)?\b)");
    static const QRegularExpression spaces = ecmaScript(R"(\s+)");
    static const QRegularExpression outsideStart = ecmaScript(R"(^([a-z]:|[\\/]|~|\$|%))");

    for (auto matches = deletion.globalMatch(command); matches.hasNext();) {
        const QString arguments = matches.next().captured(2);
        if (!recursive.match(arguments).hasMatch())
            continue;
        const QStringList pieces = arguments.split(spaces, Qt::SkipEmptyParts);
        for (const QString& raw : pieces) {
            // Only the switch is skipped; in "-path c:\x" the value is still checked as a path.
            if (raw.startsWith(u'-'))
                continue;
            const QString piece = withoutQuotes(raw);
            if (outsideStart.match(piece).hasMatch() || piece.contains(QStringLiteral("..")) ||
                piece == u"*" || piece == u".")
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<QString> blockedReason(const QString& command)
{
    const QString lower = command.toLower();
    for (const Rule& rule : rules()) {
        if (rule.pattern.match(lower).hasMatch())
            return rule.label;
    }
    // "rm -rf build" has already returned from the table; "rm -r ../x" gets this far and is
    // refused for its path.
    if (deletesRecursivelyOutside(lower))
        return QStringLiteral("Remove-Item -Recurse fora da pasta do projeto");
    return std::nullopt;
}

} // namespace Tavrin::Agent
