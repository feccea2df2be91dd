/*
 * Compares and rewrites path text under the rules of two styles. rootOf recognises the root, parse
 * splits the rest into segments with the dots applied, and build joins them again. normalize, the
 * comparisons and relative go through parse, while join, baseName and parent keep to the text as
 * given. Parsed segments are views, so the text given to parse must outlive its result.
 */
#include "core/path_rules.h"

#include <QVarLengthArray>
#include <QtGlobal>

namespace Tavrin {

namespace {

struct ParsedPath
{
    // Normalized root: "" (relative), "/", "\" (current drive), "C:\", "\\server\share".
    QString root;
    // Segments after "." and ".." are applied; views into the parsed text.
    QVarLengthArray<QStringView, 16> segments;
};

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

char16_t foldAscii(char16_t c)
{
    // Only A to Z are folded; other letters, such as "Ä" and "ä", stay different.
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

PathStyle hostPathStyle()
{
#if defined(Q_OS_WIN)
    return PathStyle::windows;
#else
    return PathStyle::posix;
#endif
}

QChar PathRules::separator() const
{
    return _style == PathStyle::windows ? QChar(u'\\') : QChar(u'/');
}

bool PathRules::isSeparator(QChar c) const
{
    return c == u'/' || (_style == PathStyle::windows && c == u'\\');
}

namespace {

// Length of the root prefix of `path` and its normalized text.
qsizetype rootOf(const PathRules& rules, QStringView path, QString* text)
{
    const qsizetype n = path.size();
    if (rules.style() == PathStyle::posix) {
        if (n > 0 && path[0] == u'/') {
            if (text)
                *text = QStringLiteral("/");
            return 1;
        }
        return 0;
    }
    // Tested before the single separator, which would match the first of the two as well.
    if (n >= 2 && rules.isSeparator(path[0]) && rules.isSeparator(path[1])) {
        // The server and the share are the first two names after the leading pair; repeated
        // separators before and between them collapse as they do everywhere else, so
        // "\\srv\\x" and "\\srv\x" name the same share.
        if (text)
            *text = QStringLiteral("\\\\");
        qsizetype i = 2;
        for (int name = 0; name < 2; ++name) {
            while (i < n && rules.isSeparator(path[i]))
                ++i;
            const qsizetype start = i;
            while (i < n && !rules.isSeparator(path[i]))
                ++i;
            // A missing name ends the root early, so "\\srv" is a root without a share.
            if (i == start)
                break;
            if (text) {
                if (name == 1)
                    *text += u'\\';
                *text += path.sliced(start, i - start);
            }
        }
        // Stops before the separator behind the share, which parse then skips as an empty segment.
        return i;
    }
    if (n >= 1 && rules.isSeparator(path[0])) {
        if (text)
            *text = QStringLiteral("\\");
        return 1;
    }
    // All three characters are needed, so "C:" and "C:x" have no root and count as relative.
    if (n >= 3 && isAsciiLetter(path[0]) && path[1] == u':' && rules.isSeparator(path[2])) {
        if (text)
            *text = path.left(2).toString() + u'\\';
        return 3;
    }
    return 0;
}

ParsedPath parse(const PathRules& rules, QStringView path)
{
    ParsedPath parsed;
    const qsizetype n = path.size();
    qsizetype i = rootOf(rules, path, &parsed.root);
    const bool absolute = !parsed.root.isEmpty();
    while (i < n) {
        qsizetype end = i;
        while (end < n && !rules.isSeparator(path[end]))
            ++end;
        const QStringView segment = path.sliced(i, end - i);
        // Steps over the separator; after the last segment i is n + 1, which ends the loop too.
        i = end + 1;
        if (segment.isEmpty() || segment == u".")
            continue;
        // Takes back the name before it. With no name left it is dropped under a root but kept in
        // a relative path: "/../b" gives "b", and "a/../../b" gives ".." and "b".
        if (segment == u"..") {
            if (!parsed.segments.isEmpty() && parsed.segments.back() != u"..")
                parsed.segments.removeLast();
            else if (!absolute)
                parsed.segments.append(segment);
            continue;
        }
        parsed.segments.append(segment);
    }
    return parsed;
}

bool sameText(PathStyle style, QStringView a, QStringView b)
{
    if (style == PathStyle::posix)
        return a == b;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i].unicode()) != foldAscii(b[i].unicode()))
            return false;
    }
    return true;
}

// Number of leading segments `a` and `b` share, or -1 when their roots differ.
qsizetype commonSegments(PathStyle style, const ParsedPath& a, const ParsedPath& b)
{
    if (!sameText(style, a.root, b.root))
        return -1;
    qsizetype common = 0;
    const qsizetype limit = std::min(a.segments.size(), b.segments.size());
    while (common < limit && sameText(style, a.segments[common], b.segments[common]))
        ++common;
    return common;
}

QString build(const PathRules& rules, const ParsedPath& parsed, QChar separator)
{
    QString out = parsed.root;
    for (qsizetype i = 0; i < parsed.segments.size(); ++i) {
        // The root "C:\" already ends in a separator, while "\\server\share" needs one added.
        if (!out.isEmpty() && !out.endsWith(separator))
            out += separator;
        out += parsed.segments[i];
    }
    // A relative path whose first name looks like a drive ("i:\x") would read back as absolute.
    if (parsed.root.isEmpty() && rules.isAbsolute(out))
        out = QStringLiteral(".") + separator + out;
    return out;
}

} // namespace

bool PathRules::isAbsolute(QStringView path) const
{
    // With a null text rootOf only measures the root.
    return rootOf(*this, path, nullptr) > 0;
}

QString PathRules::normalize(QStringView path) const
{
    const QString out = build(*this, parse(*this, path), separator());
    return out.isEmpty() ? QStringLiteral(".") : out;
}

QString PathRules::join(QStringView base, QStringView path) const
{
    // Returns the base unchanged, without adding a separator at its end.
    if (path.isEmpty())
        return base.toString();
    if (base.isEmpty() || isAbsolute(path))
        return path.toString();
    QString out = base.toString();
    if (!isSeparator(base.back()))
        out += separator();
    out += path;
    return out;
}

bool PathRules::equals(QStringView a, QStringView b) const
{
    // With equally many segments, a common run of full length means equality. Different roots give
    // -1, which matches no size.
    const ParsedPath pa = parse(*this, a);
    const ParsedPath pb = parse(*this, b);
    return pa.segments.size() == pb.segments.size() &&
           commonSegments(_style, pa, pb) == pa.segments.size();
}

// The size test must come first, because the last test reads the child's segment just past the
// parent's. "C:\proj" has one segment and "C:\proj\a" has two, of which one is common, so the
// child lies within.
bool PathRules::isWithin(QStringView parent, QStringView child) const
{
    const ParsedPath pp = parse(*this, parent);
    const ParsedPath pc = parse(*this, child);
    // A relative child may climb above a relative parent: "../x" is not within ".".
    return pc.segments.size() > pp.segments.size() &&
           commonSegments(_style, pp, pc) == pp.segments.size() &&
           pc.segments[pp.segments.size()] != u"..";
}

bool PathRules::isWithinOrEqual(QStringView parent, QStringView child) const
{
    return equals(parent, child) || isWithin(parent, child);
}

QString PathRules::relative(QStringView path, QStringView root) const
{
    // Kept in a local variable because the segments of pp are views into it.
    const QString full = isAbsolute(path) ? path.toString() : join(root, path);
    const ParsedPath pp = parse(*this, full);
    const ParsedPath pr = parse(*this, root);
    const qsizetype common = commonSegments(_style, pr, pp);
    bool reachable = common >= 0;
    // A ".." left in the root past the common part stands for a directory whose name is unknown,
    // so no path back down can be written; the normalized path is returned instead.
    for (qsizetype i = std::max<qsizetype>(common, 0); reachable && i < pr.segments.size(); ++i)
        reachable = pr.segments[i] != u"..";
    if (!reachable) {
        QString out = build(*this, pp, separator());
        if (_style == PathStyle::windows)
            out.replace(u'\\', u'/');
        return out;
    }
    QString out;
    // One ".." for each root segment past the common ones, then the rest of the path: from root
    // "/a/b" to "/a/c/d" gives "../c/d".
    for (qsizetype i = common; i < pr.segments.size(); ++i)
        out += out.isEmpty() ? QStringLiteral("..") : QStringLiteral("/..");
    for (qsizetype i = common; i < pp.segments.size(); ++i) {
        if (!out.isEmpty())
            out += u'/';
        out += pp.segments[i];
    }
    if (isAbsolute(out))
        out.prepend(QStringLiteral("./"));
    return out;
}

QString PathRules::baseName(QStringView path) const
{
    // The root length stops both loops, so a bare root gives an empty name. For "/a/b/" end goes
    // from 5 to 4 and start from 4 to 3, which leaves "b".
    const qsizetype rootLength = rootOf(*this, path, nullptr);
    qsizetype end = path.size();
    while (end > rootLength && isSeparator(path[end - 1]))
        --end;
    qsizetype start = end;
    while (start > rootLength && !isSeparator(path[start - 1]))
        --start;
    return path.sliced(start, end - start).toString();
}

QString PathRules::parent(QStringView path) const
{
    // Three passes cut trailing separators, the last name and the separators before it, none going
    // into the root. For "/a//b/" end goes from 6 to 5, then 4, then 2, which leaves "/a".
    const qsizetype rootLength = rootOf(*this, path, nullptr);
    qsizetype end = path.size();
    while (end > rootLength && isSeparator(path[end - 1]))
        --end;
    while (end > rootLength && !isSeparator(path[end - 1]))
        --end;
    while (end > rootLength && isSeparator(path[end - 1]))
        --end;
    return path.left(end).toString();
}

QString PathRules::comparisonKey(QStringView path) const
{
    QString key = normalize(path);
    // Must fold as sameText does, or paths that are equal would get different keys. "C:\A\..\B"
    // gives "c:\b".
    if (_style == PathStyle::windows) {
        for (QChar& c : key)
            c = QChar(foldAscii(c.unicode()));
    }
    return key;
}

} // namespace Tavrin
