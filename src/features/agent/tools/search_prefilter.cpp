#include "features/agent/tools/search_prefilter.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAVRIN_SSE2 1
#endif

namespace Tavrin::Agent {

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// How common a byte is in source text, higher for more common: the scan looks for the rarest
// byte of the needle so that it stops as seldom as possible.
int commonness(char c)
{
    static const char order[] = " etoarisnlcdu_hpm\n(),;f.g=b\"*yx/:-v0>w1<k{}#[]2\\'&q3|4j5!+69z78$%?@~^`";
    const void* found = std::memchr(order, lowerAscii(c), sizeof order - 1);
    if (!found)
        return 0;
    const int rank = int(sizeof order) - int(static_cast<const char*>(found) - order);
    // Capitals are rarer than small letters in most code.
    return c >= 'A' && c <= 'Z' ? rank / 2 : rank;
}

// Past the character class starting at `at` ('['); -1 when it never closes. JavaScript ends a
// class at the first unescaped ']', even right after '[' or "[^".
qsizetype skipClass(const QString& p, qsizetype at)
{
    for (qsizetype i = at + 1; i < p.size(); ++i) {
        if (p[i] == u'\\')
            ++i;
        else if (p[i] == u']')
            return i + 1;
    }
    return -1;
}

// Past the group starting at `at` ('('); -1 when it never closes.
qsizetype skipGroup(const QString& p, qsizetype at)
{
    int depth = 0;
    for (qsizetype i = at; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == u'\\') {
            ++i;
        } else if (c == u'[') {
            i = skipClass(p, i);
            if (i < 0)
                return -1;
            --i;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

// The length of the quantifier at `at` (0 when there is none) and whether it allows no
// repetition at all. A '{' that is not a well-formed count is JavaScript's literal brace.
qsizetype quantifierAt(const QString& p, qsizetype at, bool& optional)
{
    if (at >= p.size())
        return 0;
    qsizetype length = 0;
    const QChar c = p[at];
    if (c == u'*' || c == u'?') {
        optional = true;
        length = 1;
    } else if (c == u'+') {
        optional = false;
        length = 1;
    } else if (c == u'{') {
        qsizetype i = at + 1;
        const qsizetype digits = i;
        bool zero = true;
        for (; i < p.size() && p[i].isDigit() && p[i].unicode() < 128; ++i)
            zero = zero && p[i] == u'0';
        if (i == digits)
            return 0;
        if (i < p.size() && p[i] == u',') {
            for (++i; i < p.size() && p[i].isDigit() && p[i].unicode() < 128; ++i) {
            }
        }
        if (i >= p.size() || p[i] != u'}')
            return 0;
        optional = zero;
        length = i + 1 - at;
    } else {
        return 0;
    }
    if (at + length < p.size() && p[at + length] == u'?')
        ++length; // lazy
    return length;
}

// The longest run of plain characters outside any group or class that a match of the
// JavaScript pattern `p` must contain; nothing where the pattern is beyond this reading
// (alternation at the top, back-references, escapes with arguments).
std::optional<QString> requiredRun(const QString& p)
{
    QString best;
    QString run;
    const auto endRun = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    qsizetype i = 0;
    while (i < p.size()) {
        const QChar c = p[i];
        if (c == u'|' || c == u')')
            return std::nullopt;
        qsizetype atomEnd = i + 1;
        std::optional<QChar> literal;
        if (c == u'(' || c == u'[') {
            atomEnd = c == u'(' ? skipGroup(p, i) : skipClass(p, i);
            if (atomEnd < 0)
                return std::nullopt;
        } else if (c == u'\\') {
            if (i + 1 >= p.size())
                return std::nullopt;
            const QChar escaped = p[i + 1];
            atomEnd = i + 2;
            if (escaped.unicode() >= 128)
                return std::nullopt;
            if (escaped.isLetterOrNumber()) {
                if (!QStringLiteral("dDwWsSbBnrtfv").contains(escaped))
                    return std::nullopt;
            } else {
                literal = escaped;
            }
        } else if (!QStringLiteral(".^${}]*+?\r\n").contains(c) && !c.isSurrogate() &&
                   c != QChar(0xFFFD) && c != QChar(0xFEFF)) {
            literal = c;
        }
        bool optional = false;
        const qsizetype quantifier = quantifierAt(p, atomEnd, optional);
        if (literal && !(quantifier > 0 && optional))
            run += *literal;
        if (!literal || quantifier > 0)
            endRun();
        i = atomEnd + quantifier;
    }
    endRun();
    return best;
}

// The longest run of the literal query that is found by comparing ASCII bytes without case.
// 'k' and 's' stay out: without regard to case they also match the Kelvin sign and the long s.
QString caselessAsciiRun(const QString& query)
{
    QString best;
    QString run;
    for (const QChar c : query) {
        const char16_t u = c.unicode();
        if (u < 128 && u != 'k' && u != 'K' && u != 's' && u != 'S') {
            run += c;
            continue;
        }
        if (run.size() > best.size())
            best = run;
        run.clear();
    }
    return run.size() > best.size() ? run : best;
}

} // namespace

std::optional<RequiredText> requiredText(const QString& query, bool regex)
{
    if (regex) {
        const std::optional<QString> run = requiredRun(query);
        if (!run || run->isEmpty())
            return std::nullopt;
        return RequiredText{run->toUtf8(), false};
    }
    const QString run = caselessAsciiRun(query);
    if (run.isEmpty())
        return std::nullopt;
    return RequiredText{run.toLatin1(), true};
}

BytePrefilter::BytePrefilter(RequiredText text) : _ignoreCase(text.ignoreCase)
{
    _needle = std::move(text.bytes);
    if (_ignoreCase) {
        for (char& c : _needle)
            c = lowerAscii(c);
    }
    for (qsizetype i = 1; i < _needle.size(); ++i) {
        if (commonness(_needle[i]) < commonness(_needle[_rare]))
            _rare = i;
    }
    _rareLower = _needle.isEmpty() ? 0 : _needle[_rare];
    _rareUpper = _ignoreCase ? upperAscii(_rareLower) : _rareLower;
}

bool BytePrefilter::mayMatch(QByteArrayView bytes) const
{
    const qsizetype length = _needle.size();
    if (length == 0)
        return true;
    if (bytes.size() < length)
        return false;
    const char* data = bytes.data();
    const auto matchesAt = [&](qsizetype start) {
        const char* at = data + start;
        if (!_ignoreCase)
            return std::memcmp(at, _needle.constData(), std::size_t(length)) == 0;
        for (qsizetype i = 0; i < length; ++i) {
            if (lowerAscii(at[i]) != _needle[i])
                return false;
        }
        return true;
    };
    // Positions of the rare byte that leave room for the whole needle around it.
    qsizetype p = _rare;
    const qsizetype end = bytes.size() - length + _rare + 1;
#ifdef TAVRIN_SSE2
    const __m128i lower = _mm_set1_epi8(_rareLower);
    const __m128i upper = _mm_set1_epi8(_rareUpper);
    for (; p + 16 <= end; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        auto mask = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, lower), _mm_cmpeq_epi8(block, upper))));
        for (; mask != 0; mask &= mask - 1) {
            if (matchesAt(p + std::countr_zero(mask) - _rare))
                return true;
        }
    }
#endif
    for (; p < end; ++p) {
        if ((data[p] == _rareLower || data[p] == _rareUpper) && matchesAt(p - _rare))
            return true;
    }
    return false;
}

} // namespace Tavrin::Agent
