#pragma once

// Project folders for requests typed on the welcome page: each request gets a fresh folder
// under Documents, named after its first words.

#include <QString>

#include <functional>

namespace Tavrin::Welcome {

class ChatProjects
{
public:
    // documentsDir yields the user's documents folder.
    explicit ChatProjects(std::function<QString()> documentsDir);

    QString baseDir() const;
    // Up to six words of the request, lower case, accents folded, joined by "-"; at most 40
    // characters; "projeto" when nothing is left.
    static QString slug(const QString& request);
    // Creates the folder (and the base folder) under a name not yet taken by a directory and
    // yields its absolute path. Throws FileSystemException when it cannot be created.
    QString createFor(const QString& request) const;

private:
    std::function<QString()> _documentsDir;
};

} // namespace Tavrin::Welcome
