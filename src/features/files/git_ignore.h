#pragma once

// The project's .gitignore rules, as far as the file tree and the agent's tools honour them:
// one pattern per line, "!" re-includes, a trailing "/" limits a rule to directories, a slash
// anywhere anchors the pattern at the folder of its .gitignore, "*", "?", "**" and bracket
// classes. The last rule that decides wins.

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>

namespace Tavrin::Files {

// A .gitignore that is not valid UTF-8, or holds a bracket class that is not a valid class.
class GitIgnoreFormatException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct GitIgnoreRule
{
    // The folder of the .gitignore, relative to the project root with "/"; "" for the root.
    QString base;
    bool negated = false;
    bool directoryOnly = false;
    QRegularExpression regex;
    // The plain text every match must end with (".log" for "*.log"), checked before the
    // expression runs: most paths fail it, and it is far cheaper than a match.
    QString literalTail;

    // Nothing for blank lines, comments and lines left empty ("!", "/"). Throws
    // GitIgnoreFormatException when the pattern does not compile.
    static std::optional<GitIgnoreRule> parse(const QString& line, const QString& base);

    // The regular-expression source for a glob body.
    static QString _globToRegex(QStringView glob);

    // True: ignore; false: re-include; nothing: this rule does not speak about the path.
    // `relPath` is relative to the project root, with "/".
    std::optional<bool> decide(QStringView relPath, bool isDir) const;
};

struct GitIgnore
{
    QList<GitIgnoreRule> rules;

    // Every rule of a .gitignore's text. Lines end at "\n" or "\r\n"; a lone "\r" does not
    // end one.
    static QList<GitIgnoreRule> parseFile(QStringView content, const QString& base);

    // Reads and parses the .gitignore at `filePath` (UTF-8, with or without a byte-order
    // mark). Throws Tavrin::FileSystemException when it cannot be read and
    // GitIgnoreFormatException when it is not UTF-8.
    static QList<GitIgnoreRule> readFile(const QString& filePath, const QString& base);

    // The decision of the last rule that makes one; nothing when none does.
    std::optional<bool> decide(QStringView relPath, bool isDir) const;
};

} // namespace Tavrin::Files
