#pragma once

// Which syntax-colouring language a file or a chat code fence is shown in. The names are the
// ones the lexers know ("cpp", "python", "xml", ...); none means plain text.

#include <QString>

#include <optional>

namespace Tavrin::Editor {

// By the file's lower-cased base name: its extension (from the last dot; a leading dot does not
// start one), else "bash" for "dockerfile" and names beginning ".env".
std::optional<QString> languageForPath(const QString& path);

// By a code fence's tag: a language name, a common alias ("js", "sh", "c++", "yml", ...), a
// file name or a bare extension. Unknown tags have none.
std::optional<QString> languageForFenceTag(const QString& tag);

} // namespace Tavrin::Editor
