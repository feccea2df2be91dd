/*
 * Turns .gitignore lines into rules and answers whether they exclude a path. readFile checks the
 * bytes and parseFile splits the text into lines; parse then strips the markers from each line and
 * has _globToRegex translate the rest into a regular expression. A decision has three outcomes:
 * true to ignore, false to keep, and nothing when no rule applies. Rules stay in file order,
 * because the last one that matches wins.
 */
#include "features/files/git_ignore.h"

#include "core/file_error.h"
#include "core/http_text.h"
#include "core/text_file.h"

#include <QFile>

namespace Tavrin::Files {

namespace {

bool isRegexSpecial(QChar c)
{
    return QStringView(u"\\^$.|?*+()[]{}").contains(c);
}

// The text of a bracket class, written so that PCRE reads it as ECMAScript would: "[" inside
// a class is a plain character there (PCRE would start "[:alpha:]"), "[]" never matches and
// "[^]" matches any character (PCRE would take the "]" as a member and look for another).
QString bracketClass(QStringView text)
{
    QString members;
    bool negated = false;
    if (text.startsWith(u'!') || text.startsWith(u'^')) {
        negated = true;
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return negated ? QStringLiteral("[\\s\\S]") : QStringLiteral("(?!)");
    for (QChar c : text) {
        if (c == u'[')
            members += u'\\';
        members += c;
    }
    return (negated ? QStringLiteral("[^") : QStringLiteral("[")) + members + u']';
}

// The characters at the end of a glob that translate to themselves. A "/" ends the run too,
// since the one after "**" may be swallowed by "(?:.*/)?".
QString literalTailOf(QStringView glob)
{
    // "*.log" gives ".log" and "src/main.c" gives "main.c". A glob ending in a wildcard gives an
    // empty tail, which every path ends with, so decide then relies on the expression alone.
    qsizetype start = glob.size();
    while (start > 0) {
        const QChar c = glob[start - 1];
        if (c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'/')
            break;
        --start;
    }
    return glob.sliced(start).toString();
}

} // namespace

QString GitIgnoreRule::_globToRegex(QStringView glob)
{
    QString out;
    const qsizetype n = glob.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = glob[i];
        if (c == u'*' && i + 1 < n && glob[i + 1] == u'*') {
            const bool atSegmentStart = i == 0 || glob[i - 1] == u'/';
            if (atSegmentStart && i + 2 < n && glob[i + 2] == u'/') {
                out += QLatin1String("(?:.*/)?");
                i += 3;
            } else {
                out += QLatin1String(".*");
                i += 2;
            }
        } else if (c == u'*') {
            out += QLatin1String("[^/]*");
            ++i;
        } else if (c == u'?') {
            out += QLatin1String("[^/]");
            ++i;
        } else if (c == u'[' && glob.indexOf(u']', i + 1) >= 0) {
            const qsizetype close = glob.indexOf(u']', i + 1);
            out += bracketClass(glob.sliced(i + 1, close - i - 1));
            i = close + 1;
        } else {
            // A "[" with no "]" after it also ends up here and is escaped as a plain character.
            if (isRegexSpecial(c))
                out += u'\\';
            out += c;
            ++i;
        }
    }
    return out;
}

std::optional<GitIgnoreRule> GitIgnoreRule::parse(const QString& line, const QString& base)
{
    qsizetype end = line.size();
    while (end > 0 && line[end - 1].isSpace())
        --end;
    QString pattern = line.left(end);
    if (pattern.isEmpty() || pattern.startsWith(u'#'))
        return std::nullopt;

    GitIgnoreRule rule;
    rule.base = base;
    // An escaped marker loses only its backslash and is then literal text. This has to be tested
    // before "!", or the "!" uncovered in "\!name" would be taken for a negation.
    if (pattern.startsWith(QLatin1String("\\#")) || pattern.startsWith(QLatin1String("\\!"))) {
        pattern.remove(0, 1);
    } else if (pattern.startsWith(u'!')) {
        rule.negated = true;
        pattern.remove(0, 1);
    }
    if (pattern.endsWith(u'/')) {
        rule.directoryOnly = true;
        pattern.chop(1);
    }
    if (pattern.isEmpty())
        return std::nullopt;

    // Tested after the trailing slash is gone but before the leading one is. So "build/" matches a
    // folder at any depth, while "/build" and "src/gen" match only from the base folder.
    const bool anchored = pattern.contains(u'/');
    if (pattern.startsWith(u'/'))
        pattern.remove(0, 1);
    // \z, not $: ECMAScript's $ ends the text, PCRE's would also match before a final "\n".
    const QString source = (anchored ? QStringLiteral("^") : QStringLiteral("(?:^|.*/)")) +
                           _globToRegex(pattern) + QStringLiteral("\\z");
    rule.regex.setPattern(source);
    if (!rule.regex.isValid()) {
        throw GitIgnoreFormatException(QStringLiteral("Padrão inválido no .gitignore: %1 (%2)")
                                           .arg(line.left(end), rule.regex.errorString())
                                           .toStdString());
    }
    rule.regex.optimize();
    rule.literalTail = literalTailOf(pattern);
    return rule;
}

std::optional<bool> GitIgnoreRule::decide(QStringView relPath, bool isDir) const
{
    if (directoryOnly && !isDir)
        return std::nullopt;
    QStringView rest = relPath;
    if (!base.isEmpty()) {
        // The size test comes first because it keeps the index in range. With base "src", the path
        // "src2/a" fails on the character after the base, and "src" itself is too short: rules
        // apply only below their folder.
        if (relPath.size() <= base.size() || relPath[base.size()] != u'/' ||
            !relPath.startsWith(base)) {
            return std::nullopt;
        }
        rest = relPath.sliced(base.size() + 1);
    }
    // The plain comparison comes first, so most mismatches never reach the costlier expression.
    if (!rest.endsWith(literalTail) || !regex.match(rest).hasMatch())
        return std::nullopt;
    return !negated;
}

QList<GitIgnoreRule> GitIgnore::parseFile(QStringView content, const QString& base)
{
    QList<GitIgnoreRule> rules;
    // A "\r" left before the "\n" goes with the trailing white space in parse.
    for (QStringView line : content.tokenize(u'\n')) {
        if (std::optional<GitIgnoreRule> rule = GitIgnoreRule::parse(line.toString(), base))
            rules.append(std::move(*rule));
    }
    return rules;
}

QList<GitIgnoreRule> GitIgnore::readFile(const QString& filePath, const QString& base)
{
    QByteArray bytes = readFileBytes(filePath);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // fromUtf8 would quietly put replacement characters in place of bad bytes, leaving patterns
    // that match nothing, so invalid input is refused before the conversion.
    if (!isValidUtf8(bytes)) {
        throw GitIgnoreFormatException(
            QStringLiteral("O .gitignore não é UTF-8 válido: %1").arg(filePath).toStdString());
    }
    return parseFile(QString::fromUtf8(bytes), base);
}

std::optional<bool> GitIgnore::decide(QStringView relPath, bool isDir) const
{
    // With "*.log" followed by "!keep.log", keep.log meets the second rule first and gives false.
    // For a.log that rule has no answer, and the search goes on to the first, which gives true.
    for (auto rule = rules.crbegin(); rule != rules.crend(); ++rule) {
        if (std::optional<bool> decision = rule->decide(relPath, isDir))
            return decision;
    }
    return std::nullopt;
}

} // namespace Tavrin::Files
