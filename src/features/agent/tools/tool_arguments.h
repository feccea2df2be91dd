#pragma once

// Reading the decoded arguments of a tool call. A wrong argument becomes ArgumentError, whose
// message goes back to the model as "Erro: {message}".

#include "features/ai/chat_types.h"

#include <QFileInfo>
#include <QString>

#include <optional>
#include <stdexcept>

namespace Tavrin::Agent {

class ArgumentError : public std::runtime_error
{
public:
    explicit ArgumentError(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message)
    {}
    const QString& message() const { return _message; }

private:
    QString _message;
};

QString stringArgument(const Ai::Json& args, const char* key, bool allowEmpty = true);
std::optional<QString> optionalString(const Ai::Json& args, const char* key);
// A number truncated toward zero; absent or null gives nothing; other types throw
// ToolArgumentTypeException.
std::optional<qint64> integerArgument(const Ai::Json& args, const char* key);
// On only for the JSON literal true.
bool flagArgument(const Ai::Json& args, const char* key);

// The largest file a tool reads whole.
constexpr qint64 maxReadBytes = 5 * 1024 * 1024;

inline void checkReadableSize(const QFileInfo& file)
{
    if (file.size() > maxReadBytes)
        throw ArgumentError(QStringLiteral("arquivo grande demais (>5 MB)"));
}

} // namespace Tavrin::Agent
