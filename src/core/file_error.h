#pragma once

// A file-system operation failed. The agent tools answer it as "Erro de arquivo: {reason} ({path})".

#include <QString>

#include <stdexcept>

namespace Tavrin {

class FileSystemException : public std::runtime_error
{
public:
    FileSystemException(QString reason, QString path)
        : std::runtime_error((reason + QStringLiteral(" (") + path + QStringLiteral(")")).toStdString())
        , _reason(std::move(reason))
        , _path(std::move(path))
    {}

    const QString& reason() const { return _reason; }
    const QString& path() const { return _path; }

private:
    QString _reason;
    QString _path;
};

} // namespace Tavrin
