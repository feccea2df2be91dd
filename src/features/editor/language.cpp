#include "features/editor/language.h"

#include "core/path_rules.h"

#include <QHash>

#include <initializer_list>
#include <utility>

namespace Tavrin::Editor {

namespace {

using Table = QHash<QString, QString>;

Table makeTable(
    std::initializer_list<std::pair<const char*, std::initializer_list<const char*>>> rows)
{
    Table table;
    for (const auto& [language, keys] : rows) {
        for (const char* key : keys)
            table.insert(QString::fromLatin1(key), QString::fromLatin1(language));
    }
    return table;
}

const Table& byExtension()
{
    static const Table table = makeTable({
        {"dart", {"dart"}},
        {"javascript", {"js", "mjs", "cjs", "jsx"}},
        {"typescript", {"ts", "tsx", "mts"}},
        {"xml", {"html", "htm", "xml", "svg", "vue"}},
        {"css", {"css"}},
        {"scss", {"scss", "sass"}},
        {"json", {"json", "arb"}},
        {"yaml", {"yaml", "yml"}},
        {"markdown", {"md", "markdown"}},
        {"python", {"py"}},
        {"bash", {"sh", "bash"}},
        {"powershell", {"ps1", "psm1"}},
        {"sql", {"sql"}},
        {"java", {"java"}},
        {"kotlin", {"kt", "kts"}},
        {"csharp", {"cs"}},
        {"cpp", {"c", "h", "cpp", "cc", "hpp"}},
        {"go", {"go"}},
        {"rust", {"rs"}},
        {"php", {"php"}},
        {"ini", {"ini", "toml", "cfg"}},
    });
    return table;
}

// Fence tags that are neither a language name nor an extension of the file table.
const Table& fenceAliases()
{
    static const Table table = makeTable({
        {"javascript", {"node", "nodejs"}},
        {"xml", {"xhtml"}},
        {"json", {"jsonc", "json5"}},
        {"python", {"python3", "py3"}},
        {"bash",
         {"shell", "zsh", "console", "shellsession", "sh-session", "env", "dotenv", "docker"}},
        {"powershell", {"pwsh", "ps", "posh"}},
        {"sql", {"mysql", "postgres", "postgresql", "sqlite", "plsql", "tsql"}},
        {"csharp", {"c#", "dotnet"}},
        {"cpp", {"c++", "cxx", "hxx", "hh", "h++"}},
        {"go", {"golang"}},
        {"ini", {"conf", "properties", "editorconfig"}},
    });
    return table;
}

} // namespace

std::optional<QString> languageForPath(const QString& path)
{
    const QString name = PathRules().baseName(path).toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const auto found = byExtension().constFind(name.sliced(dot + 1));
        if (found != byExtension().cend())
            return *found;
    }
    if (name == QLatin1String("dockerfile") || name.startsWith(QLatin1String(".env")))
        return QStringLiteral("bash");
    return std::nullopt;
}

std::optional<QString> languageForFenceTag(const QString& tag)
{
    const QString key = tag.trimmed().toLower();
    if (key.isEmpty())
        return std::nullopt;
    for (const QString& language : byExtension()) {
        if (language == key)
            return language;
    }
    const auto alias = fenceAliases().constFind(key);
    if (alias != fenceAliases().cend())
        return *alias;
    if (const auto asFile = languageForPath(key))
        return asFile;
    // A bare extension ("tsx") or one written with its dot (".py").
    return languageForPath(QLatin1String("file.") +
                           (key.startsWith(QLatin1Char('.')) ? key.sliced(1) : key));
}

} // namespace Tavrin::Editor
