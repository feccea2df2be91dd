#pragma once

// Keeps the agent's tool paths inside the project folder. Every path a tool is given passes
// through `resolve`, which refuses anything that leads outside the folder: ".." segments, an
// absolute path elsewhere, another drive, or a link inside the project that points out of it.
// Holds nothing but its root; every call looks at the file system afresh.

#include "core/path_rules.h"

#include <QString>

#include <stdexcept>
#include <string>

namespace Tavrin::Agent {

// A tool path the sandbox will not hand to the file system.
class RefusedPathException : public std::exception
{
public:
    // The path exactly as the caller gave it, surrounding spaces included.
    const QString& path() const { return _path; }
    virtual QString text() const = 0;
    const char* what() const noexcept override { return _what.c_str(); }

protected:
    explicit RefusedPathException(QString path) : _path(std::move(path)) {}
    // For the subclass's constructor, once text() can be called.
    void describe() { _what = text().toStdString(); }

private:
    QString _path;
    std::string _what;
};

class OutsideProjectException : public RefusedPathException
{
public:
    explicit OutsideProjectException(QString path);
    QString text() const override;
};

// A path holding a control character (U+0000 to U+001F, U+007F). The file system would see
// another name than the one the tool reports (a NUL ends the name early), so it is refused.
class InvalidPathException : public RefusedPathException
{
public:
    explicit InvalidPathException(QString path);
    // Names the first control character; the path shows each one as \uXXXX.
    QString text() const override;
};

class Sandbox
{
public:
    // `root` is made absolute against the current directory and normalized. The style
    // decides how path text is read; the file system is always asked with the host's paths.
    explicit Sandbox(const QString& root, PathStyle style = hostPathStyle());

    const QString& root() const { return _root; }

    // The absolute path for a tool's path argument: the lexical path, never the real one, so
    // a link that stays inside the project keeps its own name. Throws InvalidPathException for
    // a control character, OutsideProjectException when the path leads outside the project,
    // and Tavrin::FileSystemException when the file system cannot be asked.
    QString resolve(const QString& path) const;

    // The project-relative form of a path `resolve` returned: "/" separators, "" for the root.
    QString relative(const QString& absolutePath) const;

    // True when `path` is the root or lies within it, judged on the text alone.
    bool _inside(const QString& path) const;

private:
    // The real location of `path`: the real path of the nearest thing that exists on the way
    // up from it, following links that point nowhere yet to the place they would create.
    QString _realLocation(const QString& path, int depth) const;

    PathRules _rules;
    QString _root;
};

} // namespace Tavrin::Agent
