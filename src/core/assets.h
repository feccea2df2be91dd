#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace Tavrin {

class AssetException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a compiled-in asset by its project path, such as "assets/config/models.json".
// Throws AssetException when it cannot be read.
QByteArray readAsset(const QString& path);

} // namespace Tavrin
