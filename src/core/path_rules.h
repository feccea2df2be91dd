#pragma once

// Path text rules of one platform style, applied to text alone: nothing here touches the file
// system. The Windows style is what the product ships with and is tested on every platform;
// the POSIX style is what the file system beneath a Linux build understands.
//
// Windows: "/" and "\" are one separator, ASCII letters compare without regard to case, a path
// is absolute when it starts with a drive ("C:\"), a UNC share ("\\server\share") or a single
// separator (the root of the current drive). POSIX: "/" only, case-sensitive, absolute when it
// starts with "/".

#include <QString>
#include <QStringView>

namespace Tavrin {

enum class PathStyle { windows, posix };

// Windows on Windows, POSIX elsewhere.
PathStyle hostPathStyle();

class PathRules
{
public:
    explicit PathRules(PathStyle style = hostPathStyle()) : _style(style) {}

    PathStyle style() const { return _style; }
    // The separator normalized paths are written with: "\" for Windows, "/" for POSIX.
    QChar separator() const;
    bool isSeparator(QChar c) const;

    bool isAbsolute(QStringView path) const;

    // Removes "." segments, applies ".." to the segment before it (never above a root) and
    // collapses repeated separators; writes the style's separator and keeps letter case. An
    // empty relative result is "."; one that would read back as absolute ("i:\x") keeps a
    // leading ".\".
    QString normalize(QStringView path) const;

    // `path` appended to `base` with one separator; `path` itself when it is absolute. Not
    // normalized.
    QString join(QStringView base, QStringView path) const;

    // Comparisons normalize both sides first.
    bool equals(QStringView a, QStringView b) const;
    // True when `child` lies below `parent` on a separator boundary (C:\proj2 is not within
    // C:\proj). A path is not within itself.
    bool isWithin(QStringView parent, QStringView child) const;
    bool isWithinOrEqual(QStringView parent, QStringView child) const;

    // `path` relative to `root` with "/" between segments, "" for the root itself and ".."
    // segments when `path` lies beside it. A relative `path` is taken as relative to `root`
    // already; a result that would read back as absolute gets a leading "./". When the two
    // have different roots (another drive), `path` normalized, with "/".
    QString relative(QStringView path, QStringView root) const;

    // The last segment, ignoring trailing separators; "" for a root.
    QString baseName(QStringView path) const;
    // `path` without its last segment, purely by text (".." is not applied); a root is its own
    // parent, and a single relative segment has the parent "".
    QString parent(QStringView path) const;

    // A key that is equal for two paths exactly when `equals` holds, for hashing.
    QString comparisonKey(QStringView path) const;

private:
    PathStyle _style = PathStyle::posix;
};

} // namespace Tavrin
