#pragma once

// A project of real source text in a temporary folder: the system's C and C++ headers
// (/usr/include, or the folder named by TAVRIN_BENCH_SOURCES) copied file by file, in path
// order, until the project holds more files than the project walker yields, so the walker's cap
// is part of what is measured. Files over the search tool's size limit and files with a zero
// byte are left out, so what remains is the kind of text an agent searches. A ".git" folder
// makes it a repository for tools that honour .gitignore only inside one.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>

namespace Tavrin::Bench {

class SourceTree
{
public:
    explicit SourceTree(int files = 7000)
    {
        if (!_temp.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        QDir().mkpath(_temp.path() + QStringLiteral("/.git"));
        QString sources = qEnvironmentVariable("TAVRIN_BENCH_SOURCES");
        if (sources.isEmpty())
            sources = QStringLiteral("/usr/include");
        QStringList paths;
        QDirIterator it(sources, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        std::sort(paths.begin(), paths.end());
        // The same headers again under another folder when the system has too few.
        for (int round = 0; _files < files && !paths.isEmpty(); ++round) {
            for (const QString& path : paths) {
                if (_files >= files)
                    break;
                QFile in(path);
                if (in.size() > 1024 * 1024 || !in.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = in.readAll();
                if (bytes.isEmpty() || bytes.left(8000).contains('\0'))
                    continue;
                const QString target = _temp.path() + QStringLiteral("/copy%1/").arg(round) +
                                       path.mid(sources.size() + 1);
                QDir().mkpath(QFileInfo(target).path());
                QFile out(target);
                if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                    throw std::runtime_error("cannot write " + target.toStdString());
                _bytes += bytes.size();
                ++_files;
            }
        }
        if (_files == 0)
            throw std::runtime_error("no source files under " + sources.toStdString());
    }

    QString root() const { return _temp.path(); }
    int files() const { return _files; }
    qint64 bytes() const { return _bytes; }

private:
    QTemporaryDir _temp;
    int _files = 0;
    qint64 _bytes = 0;
};

} // namespace Tavrin::Bench
