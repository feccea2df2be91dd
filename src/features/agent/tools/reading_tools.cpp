// The tools that only read or navigate: list_files, read_file, search, open_in_browser.

#include "core/file_error.h"
#include "core/text_file.h"
#include "features/agent/tools/agent_toolbox.h"
#include "features/agent/tools/tool_arguments.h"
#include "features/files/project_walker.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace Tavrin::Agent {

using Ai::Json;

namespace {

constexpr qint64 maxSearchBytes = 1024 * 1024;
constexpr int maxListDepth = 12;
constexpr qsizetype maxSnippet = 200;

// The model writes its patterns for JavaScript (without flags), and PCRE2 reads several
// things otherwise: \s and \S are ASCII there, \v is any vertical space, "." takes U+2028 and
// U+2029, \u, [] and [^] are errors, a "]" first in a class is a member, "[:" opens a POSIX
// class, unknown escapes such as \a or \p mean something, and a reference to a group not yet
// matched fails. \w, \d and \b are ASCII in both.
class JavaScriptPattern
{
public:
    explicit JavaScriptPattern(const QString& pattern) : _in(pattern) { countGroups(); }

    QString translated()
    {
        while (_at < _in.size()) {
            const QChar c = _in[_at];
            if (c == u'\\') {
                escape(false);
            } else if (c == u'[') {
                characterClass();
            } else if (c == u'.') {
                _out += QStringLiteral(R"([^\n\r\x{2028}\x{2029}])");
                ++_at;
            } else if (c == u'{') {
                braces();
            } else if (c == u'}' || c == u']') {
                _out += u'\\' + c;
                ++_at;
            } else {
                _out += c;
                ++_at;
            }
        }
        return _out;
    }

private:
    static QString spaces()
    {
        return QStringLiteral(R"(\t\n\x{b}\f\r \x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029})"
                              R"(\x{202f}\x{205f}\x{3000}\x{feff})");
    }

    // The complement of spaces(), as ranges so that it also works inside a class.
    static QString nonSpaces()
    {
        return QStringLiteral(
            R"(\x{0}-\x{8}\x{e}-\x{1f}!-\x{9f}\x{a1}-\x{167f}\x{1681}-\x{1fff})"
            R"(\x{200b}-\x{2027}\x{202a}-\x{202e}\x{2030}-\x{205e}\x{2060}-\x{2fff})"
            R"(\x{3001}-\x{fefe}\x{ff00}-\x{10ffff})");
    }

    static QString codePoint(char32_t code)
    {
        return QStringLiteral("\\x{") + QString::number(code, 16) + u'}';
    }

    static bool isAsciiLetter(QChar c) { return c.isLetter() && c.unicode() < 0x80; }

    bool hexAt(qsizetype at, int digits) const
    {
        if (at + digits > _in.size())
            return false;
        for (int i = 0; i < digits; ++i) {
            if (!isAsciiHexDigit(_in[at + i]))
                return false;
        }
        return true;
    }

    static bool isAsciiHexDigit(QChar c)
    {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }

    // Capturing groups, plain and named, for telling references from octal escapes.
    void countGroups()
    {
        for (qsizetype at = 0; at < _in.size(); ++at) {
            const QChar c = _in[at];
            if (c == u'\\') {
                ++at;
            } else if (c == u'[') {
                for (++at; at < _in.size() && _in[at] != u']'; ++at) {
                    if (_in[at] == u'\\')
                        ++at;
                }
            } else if (c == u'(') {
                const QStringView rest = QStringView(_in).sliced(at + 1);
                if (!rest.startsWith(u'?')) {
                    ++_groups;
                } else if (rest.startsWith(u"?<") && !rest.startsWith(u"?<=") &&
                           !rest.startsWith(u"?<!")) {
                    ++_groups;
                    _named = true;
                }
            }
        }
    }

    // A quantifier {n}, {n,} or {n,m} is copied; any other brace is a literal, as JavaScript
    // reads it (PCRE2 10.43 and later read {,m} as a quantifier).
    void braces()
    {
        static const QRegularExpression quantifier(QStringLiteral(R"(\{\d+(,\d*)?\})"));
        const QRegularExpressionMatch match =
            quantifier.match(_in, _at, QRegularExpression::NormalMatch,
                             QRegularExpression::AnchorAtOffsetMatchOption);
        if (match.hasMatch()) {
            _out += match.captured();
            _at = match.capturedEnd();
        } else {
            _out += QStringLiteral("\\{");
            ++_at;
        }
    }

    void characterClass()
    {
        ++_at;
        const bool negated = _at < _in.size() && _in[_at] == u'^';
        if (negated)
            ++_at;
        if (_at < _in.size() && _in[_at] == u']') {
            ++_at;
            _out += negated ? QStringLiteral(R"([\x{0}-\x{10ffff}])") : QStringLiteral("(?!)");
            return;
        }
        _out += negated ? QStringLiteral("[^") : QStringLiteral("[");
        bool afterSet = false;
        while (_at < _in.size() && _in[_at] != u']') {
            const QChar c = _in[_at];
            if (c == u'\\') {
                afterSet = setEscapeAt(_at);
                escape(true);
                continue;
            }
            // A "-" next to \d, \s or \w is a literal in JavaScript and an error in PCRE2.
            if (c == u'-' && (afterSet || setEscapeAt(_at + 1)))
                _out += QStringLiteral("\\-");
            else if (c == u'[')
                _out += QStringLiteral("\\[");
            else
                _out += c;
            afterSet = false;
            ++_at;
        }
        if (_at < _in.size()) {
            _out += u']';
            ++_at;
        }
    }

    bool setEscapeAt(qsizetype at) const
    {
        return at + 1 < _in.size() && _in[at] == u'\\' &&
               QStringView(u"dDsSwW").contains(_in[at + 1]);
    }

    void escape(bool inClass)
    {
        if (_at + 1 >= _in.size()) {
            _out += u'\\'; // an error in both
            ++_at;
            return;
        }
        const QChar c = _in[_at + 1];
        _at += 2;
        switch (c.unicode()) {
        case u'd':
        case u'D':
        case u'w':
        case u'W':
        case u'f':
        case u'n':
        case u'r':
        case u't':
            _out += u'\\' + c;
            return;
        case u'b':
            _out += inClass ? codePoint(8) : QStringLiteral(R"(\b)");
            return;
        case u'B':
            _out += inClass ? QStringLiteral("B") : QStringLiteral(R"(\B)");
            return;
        case u's':
            _out += inClass ? spaces() : u'[' + spaces() + u']';
            return;
        case u'S':
            _out += inClass ? nonSpaces() : u'[' + nonSpaces() + u']';
            return;
        case u'v':
            _out += codePoint(0x0b);
            return;
        case u'c':
            if (_at < _in.size() && isAsciiLetter(_in[_at])) {
                _out += codePoint(_in[_at].unicode() % 32);
                ++_at;
            } else {
                // "\c" before anything else is a backslash and a "c".
                _out += QStringLiteral(R"(\\c)");
            }
            return;
        case u'x':
            if (hexAt(_at, 2)) {
                _out += codePoint(_in.mid(_at, 2).toUInt(nullptr, 16));
                _at += 2;
            } else {
                _out += u'x';
            }
            return;
        case u'u':
            unicodeEscape();
            return;
        case u'k':
            if (_named && !inClass)
                _out += QStringLiteral(R"(\k)");
            else
                _out += u'k';
            return;
        default:
            break;
        }
        if (c.isDigit() && c.unicode() < 0x80) {
            --_at;
            number(inClass);
            return;
        }
        // Any other escaped letter or digit stands for itself; a backslash before anything
        // else means the same in both.
        if (c.unicode() < 0x80 && c.isLetterOrNumber())
            _out += c;
        else
            _out += u'\\' + c;
    }

    // After "\u": four hex digits name a UTF-16 unit; a surrogate pair becomes its character.
    void unicodeEscape()
    {
        if (!hexAt(_at, 4)) {
            _out += u'u';
            return;
        }
        char16_t unit = char16_t(_in.mid(_at, 4).toUInt(nullptr, 16));
        _at += 4;
        if (QChar::isHighSurrogate(unit) && _in.mid(_at, 2) == u"\\u" && hexAt(_at + 2, 4)) {
            const char16_t low = char16_t(_in.mid(_at + 2, 4).toUInt(nullptr, 16));
            if (QChar::isLowSurrogate(low)) {
                _out += codePoint(QChar::surrogateToUcs4(unit, low));
                _at += 6;
                return;
            }
        }
        // A lone surrogate stays one, which PCRE2 refuses as an invalid pattern.
        _out += codePoint(unit);
    }

    // A backslash and digits, at _at on the first digit: a reference to a group when there
    // are that many groups, otherwise an octal escape, or a digit standing for itself.
    void number(bool inClass)
    {
        qsizetype end = _at;
        while (end < _in.size() && _in[end].isDigit() && _in[end].unicode() < 0x80)
            ++end;
        const QStringView digits = QStringView(_in).sliced(_at, end - _at);
        bool small = false;
        const int value = digits.toInt(&small);
        if (!inClass && small && digits.front() != u'0' && value <= _groups) {
            // JavaScript matches a group that has not matched (yet) as empty; PCRE2 fails.
            const QString group = QString::number(value);
            _out += QStringLiteral("(?(") + group + QStringLiteral(")\\g{") + group +
                    QStringLiteral("}|)");
            _at = end;
            return;
        }
        if (digits.front() > u'7') {
            _out += digits.front();
            ++_at;
            return;
        }
        // Up to three octal digits, at most \377.
        int code = 0;
        qsizetype used = 0;
        while (used < digits.size() && used < 3 && digits[used] <= u'7' &&
               code * 8 + (digits[used].unicode() - u'0') <= 0377) {
            code = code * 8 + (digits[used].unicode() - u'0');
            ++used;
        }
        _out += codePoint(char32_t(code));
        _at += used;
    }

    const QString& _in;
    QString _out;
    qsizetype _at = 0;
    int _groups = 0;
    bool _named = false;
};

// `source` is the translated pattern, or the escaped query for a literal search.
QRegularExpression searchPattern(const QString& source, bool regex)
{
    QRegularExpression pattern =
        regex ? QRegularExpression(QStringLiteral("(*ANYCRLF)") + source,
                                   QRegularExpression::MultilineOption)
              : QRegularExpression(source, QRegularExpression::CaseInsensitiveOption);
    if (!pattern.isValid())
        throw ArgumentError(QStringLiteral("regex inválida: ") + pattern.errorString());
    pattern.optimize();
    return pattern;
}

// Matching the whole file once is much cheaper than line by line; it is only a shortcut when
// no match in the whole text means no match in any line, which look-arounds (they see the
// next or previous line there) and the subject-start anchors can break.
bool canSkipByWholeText(const QString& translated)
{
    for (const char* construct : {"(?<", "(?!", "\\A", "\\z", "\\Z", "\\G", "\\K", "(*"}) {
        if (translated.contains(QLatin1String(construct)))
            return false;
    }
    return true;
}

QString snippetOf(const QString& line)
{
    const QString trimmed = line.trimmed();
    return trimmed.size() > maxSnippet ? trimmed.left(maxSnippet) + QStringLiteral("…") : trimmed;
}

} // namespace

ToolResult AgentToolbox::listFiles(const Json& args)
{
    const QString path = optionalString(args, "path").value_or(QString());
    const QString start = _sandbox.resolve(path);
    if (!QFileInfo(start).isDir())
        throw ArgumentError(QStringLiteral("pasta não existe: ") + path);

    Files::ProjectWalker walker(_sandbox.root());
    const bool recursive = flagArgument(args, "recursive");
    const int limit = _settings.maxListEntries;
    QStringList lines;
    const std::function<void(const QString&, int)> walk = [&](const QString& folder, int depth) {
        for (const Files::FileEntry& entry : walker.children(folder)) {
            if (lines.size() >= limit)
                return;
            const bool isDir = entry.kind == Files::FileKind::directory;
            lines << walker._rel(entry.path) + (isDir ? QStringLiteral("/") : QString());
            if (recursive && isDir && depth < maxListDepth)
                walk(entry.path, depth + 1);
        }
    };
    walk(start, 0);
    if (lines.isEmpty())
        return {QStringLiteral("(pasta vazia)")};
    QString text = lines.join('\n');
    if (lines.size() >= limit)
        text += QStringLiteral("\n[lista cortada em %1]").arg(limit);
    return {text};
}

ToolResult AgentToolbox::readFile(const Json& args)
{
    const QString path = stringArgument(args, "path");
    const QString file = _sandbox.resolve(path);
    const QFileInfo info(file);
    if (info.isDir()) {
        throw ArgumentError(path + QStringLiteral(" é uma pasta, não um arquivo. Use list_files "
                                                  "para ver o que há nela."));
    }
    if (!info.isFile())
        throw ArgumentError(QStringLiteral("arquivo não existe: ") + path);
    checkReadableSize(info);
    const QByteArray bytes = readFileBytes(file);
    if (looksBinary(bytes))
        throw ArgumentError(QStringLiteral("arquivo binário, não é texto"));

    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = text.split('\n');
    const qint64 count = lines.size();
    const qint64 first = std::clamp<qint64>(integerArgument(args, "start_line").value_or(1), 1, count);
    const qint64 last =
        std::clamp<qint64>(integerArgument(args, "end_line").value_or(count), first, count);
    return {QStringLiteral("%1 (linhas %2-%3 de %4)\n")
                .arg(_sandbox.relative(file), QString::number(first), QString::number(last),
                     QString::number(count)) +
            lines.mid(first - 1, last - first + 1).join('\n')};
}

ToolResult AgentToolbox::search(const Json& args)
{
    const QString query = stringArgument(args, "query");
    const bool regex = flagArgument(args, "regex");
    const QString source =
        regex ? JavaScriptPattern(query).translated() : QRegularExpression::escape(query);
    const QRegularExpression pattern = searchPattern(source, regex);
    const bool skipByWholeText = !regex || canSkipByWholeText(source);
    const QString start = _sandbox.resolve(optionalString(args, "path").value_or(QString()));

    Files::ProjectWalker walker(_sandbox.root());
    auto files = walker.files(start);
    const int limit = _settings.maxSearchResults;
    QStringList results;
    while (results.size() < limit) {
        const std::optional<Files::FileEntry> entry = files.next();
        if (!entry)
            break;
        if (QFileInfo(entry->path).size() > maxSearchBytes)
            continue;
        QByteArray bytes;
        try {
            bytes = readFileBytes(entry->path);
        } catch (const FileSystemException&) {
            continue;
        }
        if (looksBinary(bytes))
            continue;
        const QString text = QString::fromUtf8(bytes);
        if (skipByWholeText && !pattern.match(text).hasMatch())
            continue;
        const QString rel = walker._rel(entry->path);
        qsizetype lineStart = 0;
        for (qsizetype number = 1; results.size() < limit; ++number) {
            const qsizetype end = text.indexOf('\n', lineStart);
            const QStringView line = QStringView(text).sliced(
                lineStart, (end < 0 ? text.size() : end) - lineStart);
            if (pattern.match(line).hasMatch())
                results << QStringLiteral("%1:%2: %3")
                               .arg(rel, QString::number(number), snippetOf(line.toString()));
            if (end < 0)
                break;
            lineStart = end + 1;
        }
    }
    if (results.isEmpty())
        return {QStringLiteral("Nada encontrado.")};
    QString text = results.join('\n');
    if (results.size() >= limit)
        text += QStringLiteral("\n[parou em %1 resultados]").arg(limit);
    return {text};
}

ToolResult AgentToolbox::openInBrowser(const Json& args)
{
    const QString target = stringArgument(args, "target", false);
    static const QRegularExpression web(QStringLiteral("^https?://"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (web.match(target).hasMatch()) {
        _openInBrowser(target);
        return {QStringLiteral("Aberto no navegador: ") + target};
    }
    const QString file = _sandbox.resolve(target);
    if (!QFileInfo(file).isFile())
        throw ArgumentError(QStringLiteral("arquivo não existe: ") + target);
    _openInBrowser(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    return {QStringLiteral("Aberto no navegador: ") + _sandbox.relative(file)};
}

} // namespace Tavrin::Agent
