#pragma once

// A temporary project folder filled from relative paths; a path ending in "/" is a folder.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Tavrin::Testing {

class ProjectFolder
{
public:
    ProjectFolder() { EXPECT_TRUE(_temp.isValid()); }

    QString root() const { return _temp.path(); }
    QString at(const QString& relative) const { return root() + u'/' + relative; }

    void add(const QString& relative, const QByteArray& content = "x") const
    {
        if (relative.endsWith(u'/')) {
            ASSERT_TRUE(QDir(root()).mkpath(relative)) << relative.toStdString();
            return;
        }
        const QString path = at(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
        file.write(content);
    }

    void add(const QStringList& relatives) const
    {
        for (const QString& relative : relatives)
            add(relative);
    }

private:
    QTemporaryDir _temp;
};

} // namespace Tavrin::Testing
