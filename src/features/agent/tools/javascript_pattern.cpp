#include "features/agent/tools/javascript_pattern.h"

#include <QRegularExpression>

namespace Tavrin::Agent {

namespace {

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

} // namespace

QString translatedJavaScriptPattern(const QString& pattern)
{
    return JavaScriptPattern(pattern).translated();
}

} // namespace Tavrin::Agent
