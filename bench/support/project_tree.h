#pragma once

// A generated project in a temporary folder, shaped like a real web project: about 5,000
// visible files in folders up to six deep, .gitignore files at the root and further down
// (extensions, anchored folders, build output, negations), and beside them what the rules
// and the skip list keep out of sight: node_modules with 20,000 files, an ignored dist/ with a
// few thousand, logs and build folders. A ".git" folder makes it a repository, so tools that
// honour .gitignore only inside one (ripgrep) see the same project.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>

namespace Tavrin::Bench {

struct ProjectShape
{
    int visibleFiles = 5000;
    int nodeModulesFiles = 20000;
    int distFiles = 3000;
};

class ProjectTree
{
public:
    explicit ProjectTree(ProjectShape shape = {})
    {
        if (!_temp.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        write(".git/HEAD", "ref: refs/heads/main\n");
        write(".gitignore", "# dependencies and output\n"
                            "node_modules/\n"
                            "/dist\n"
                            "build/\n"
                            "*.log\n"
                            "!keep.log\n"
                            "coverage/\n"
                            "*.tmp\n"
                            "/.cache\n");
        write("packages/.gitignore", "out/\n*.map\n!index.js.map\n");
        write("packages/pkg1/.gitignore", "generated/\n/local.json\n");
        write("src/.gitignore", "**/snapshots/\n*.bak\n");

        // Visible files, spread over a tree of folders: src/, packages/pkgN/src/, docs/.
        _visible = 3;  // the .gitignore files below the root, which the walker lists
        _visible += 1; // the root's .gitignore
        const char* extensions[] = {".ts", ".js", ".json", ".md", ".css", ".tsx", ".html"};
        QSet<QString> keptLogs;
        int n = 0;
        while (_visible < shape.visibleFiles) {
            // About ten files to a folder, as in real projects.
            const int folder = n % std::max(1, shape.visibleFiles / 10);
            const int top = folder % 3;
            QString dir;
            if (top == 0)
                dir = QStringLiteral("src");
            else if (top == 1)
                dir = QStringLiteral("packages/pkg%1/src").arg(folder / 3 % 12);
            else
                dir = QStringLiteral("docs");
            int rest = folder / 3;
            const int depth = rest % (top == 1 ? 4 : 6);
            rest /= 6;
            for (int level = 0; level < depth; ++level, rest /= 4)
                dir += QStringLiteral("/mod%1").arg(rest % 4);
            const QString name =
                QStringLiteral("file%1%2").arg(n).arg(QLatin1String(extensions[n % 7]));
            write(dir + u'/' + name, "export const value = 1;\n");
            ++_visible;
            // Beside some of them, files the rules hide.
            if (n % 9 == 0)
                write(dir + QStringLiteral("/debug%1.log").arg(n), "log\n");
            if (n % 13 == 0)
                write(dir + QStringLiteral("/scratch%1.tmp").arg(n), "tmp\n");
            if (top == 0 && n % 17 == 0)
                write(dir + QStringLiteral("/old%1.bak").arg(n), "bak\n");
            if (n % 23 == 0 && _visible < shape.visibleFiles && !keptLogs.contains(dir)) {
                keptLogs.insert(dir);
                write(dir + QStringLiteral("/keep.log"), "kept\n");
                ++_visible;
            }
            ++n;
        }
        for (int i = 0; i < 40; ++i) {
            write(QStringLiteral("packages/pkg%1/out/bundle%2.js").arg(i % 12).arg(i), "x\n");
            write(QStringLiteral("packages/pkg%1/build/obj%2.o").arg(i % 12).arg(i), "x\n");
            write(QStringLiteral("src/mod%1/snapshots/s%2.snap").arg(i % 4).arg(i), "x\n");
            write(QStringLiteral("coverage/lcov%1.info").arg(i), "x\n");
        }
        for (int i = 0; i < shape.nodeModulesFiles; ++i) {
            write(QStringLiteral("node_modules/pkg%1/lib/sub%2/f%3.js")
                      .arg(i % 400)
                      .arg(i / 400 % 5)
                      .arg(i),
                  "module.exports = 1;\n");
        }
        for (int i = 0; i < shape.distFiles; ++i)
            write(QStringLiteral("dist/assets/chunk%1/c%2.js").arg(i % 30).arg(i), "x\n");
    }

    QString root() const { return _temp.path(); }

    // Files a walker honouring the rules should yield, .gitignore files included.
    int visibleFiles() const { return _visible; }

private:
    void write(const QString& relative, const QByteArray& content)
    {
        const QString path = _temp.path() + u'/' + relative;
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString dir = path.left(slash);
        if (dir != _lastDir) {
            QDir().mkpath(dir);
            _lastDir = dir;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    }

    void write(const char* relative, const char* content)
    {
        write(QString::fromUtf8(relative), QByteArray(content));
    }

    QTemporaryDir _temp;
    QString _lastDir;
    int _visible = 0;
};

} // namespace Tavrin::Bench
