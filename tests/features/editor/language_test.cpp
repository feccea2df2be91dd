/*
 * Checks the two lookups that turn a text into a language name, one from a file path and one from
 * the tag of a fenced code block. Each test is a table of inputs and expected names, and one
 * shared helper runs a table through the lookup it is given. The rows share no state, so their
 * order is free and new ones can go anywhere. Rows that look alike often pin down which rule wins,
 * so a changed result usually means a changed order of rules.
 */
#include "features/editor/language.h"

#include <gtest/gtest.h>

namespace Tavrin::Editor {
namespace {

struct Case
{
    const char* input;
    const char* language; // null: plain text
};

// Both lookups have the same signature, so a plain function pointer is enough to share the loop.
// The range is half-open: end points just past the last row.
void expectLanguages(std::optional<QString> (*pick)(const QString&), const Case* begin,
                     const Case* end)
{
    for (const Case* c = begin; c != end; ++c) {
        // Names the input in a failure message. Without it every failing row would point at the
        // same line below.
        SCOPED_TRACE(c->input);
        const std::optional<QString> language = pick(QString::fromUtf8(c->input));
        // The null check has to come first. QString::fromLatin1 turns a null pointer into a null
        // string, and an optional that holds a null string isn't equal to nullopt.
        if (c->language)
            EXPECT_EQ(language, QString::fromLatin1(c->language));
        else
            EXPECT_EQ(language, std::nullopt);
    }
}

TEST(LanguageForPath, EveryExtensionOfTheTable)
{
    // Several extensions share one name: .vue and .svg count as xml, .sass as scss, .toml as ini,
    // .arb as json, and C files as cpp. In build.gradle.kts only "kts" decides.
    const Case cases[] = {
        {"main.dart", "dart"},
        {"a.js", "javascript"},
        {"a.mjs", "javascript"},
        {"a.cjs", "javascript"},
        {"a.jsx", "javascript"},
        {"a.ts", "typescript"},
        {"a.tsx", "typescript"},
        {"a.mts", "typescript"},
        {"a.html", "xml"},
        {"a.htm", "xml"},
        {"a.xml", "xml"},
        {"a.svg", "xml"},
        {"a.vue", "xml"},
        {"a.css", "css"},
        {"a.scss", "scss"},
        {"a.sass", "scss"},
        {"a.json", "json"},
        {"intl_pt.arb", "json"},
        {"a.yaml", "yaml"},
        {"a.yml", "yaml"},
        {"a.md", "markdown"},
        {"a.markdown", "markdown"},
        {"a.py", "python"},
        {"a.sh", "bash"},
        {"a.bash", "bash"},
        {"a.ps1", "powershell"},
        {"a.psm1", "powershell"},
        {"a.sql", "sql"},
        {"A.java", "java"},
        {"a.kt", "kotlin"},
        {"build.gradle.kts", "kotlin"},
        {"a.cs", "csharp"},
        {"a.c", "cpp"},
        {"a.h", "cpp"},
        {"a.cpp", "cpp"},
        {"a.cc", "cpp"},
        {"a.hpp", "cpp"},
        {"main.go", "go"},
        {"lib.rs", "rust"},
        {"index.php", "php"},
        {"a.ini", "ini"},
        {"Cargo.toml", "ini"},
        {"setup.cfg", "ini"},
    };
    expectLanguages(languageForPath, std::begin(cases), std::end(cases));
}

TEST(LanguageForPath, NameRulesAndEdgeCases)
{
    // The extension is tried before the name. For .env.local, "local" matches nothing, so the .env
    // rule gives bash; for .env.json the extension already gives json. In .py the only dot is the
    // first character, so there is no extension to look up. The .env rule looks at the start of
    // the name, which is why .envrc matches and app.env doesn't, while Dockerfile has to be the
    // whole name.
    const Case cases[] = {
        // The name is lower-cased first; only the last dot starts the extension.
        {"README.MD", "markdown"},
        {"Main.PY", "python"},
        {"archive.tar.gz", nullptr},
        {"jquery.min.js", "javascript"},
        // Only the base name counts, not the folders above it.
        {"/home/ana/projeto/src/App.tsx", "typescript"},
        {"/home/ana/site.html/Makefile", nullptr},
        {"scripts.py/notes", nullptr},
        // Without a matching extension: Dockerfile and .env files are shell.
        {"Dockerfile", "bash"},
        {"/srv/app/dockerfile", "bash"},
        {".env", "bash"},
        {".env.local", "bash"},
        {".ENV.production", "bash"},
        {".envrc", "bash"},
        // A matching extension wins over the name rules.
        {".env.json", "json"},
        {"Dockerfile.sh", "bash"},
        // A leading dot does not start an extension.
        {".py", nullptr},
        {".bashrc", nullptr},
        {".gitignore", nullptr},
        // Nothing else has a language.
        {"app.env", nullptr},
        {"Dockerfile.dev", nullptr},
        {"Makefile", nullptr},
        {"LICENSE", nullptr},
        {"notes.txt", nullptr},
        {"trailing.", nullptr},
        {"", nullptr},
    };
    expectLanguages(languageForPath, std::begin(cases), std::end(cases));
}

TEST(LanguageForFenceTag, NamesAliasesFileNamesAndExtensions)
{
    // A tag is trimmed and compared without regard to case, so " Python " and "C#" match. It may
    // also be a bare extension such as "hpp", or one with its dot: ".rs" gives rust here, although
    // the path lookup finds nothing in ".py". The word "env" is an alias for bash, but "app.env"
    // follows the file name rules and stays plain.
    const Case cases[] = {
        // The language names themselves.
        {"dart", "dart"},
        {"javascript", "javascript"},
        {"typescript", "typescript"},
        {"xml", "xml"},
        {"css", "css"},
        {"scss", "scss"},
        {"json", "json"},
        {"yaml", "yaml"},
        {"markdown", "markdown"},
        {"python", "python"},
        {"bash", "bash"},
        {"powershell", "powershell"},
        {"sql", "sql"},
        {"java", "java"},
        {"kotlin", "kotlin"},
        {"csharp", "csharp"},
        {"cpp", "cpp"},
        {"go", "go"},
        {"rust", "rust"},
        {"php", "php"},
        {"ini", "ini"},
        // Common aliases, in any case, with stray spaces.
        {"js", "javascript"},
        {"node", "javascript"},
        {"ts", "typescript"},
        {"TSX", "typescript"},
        {"py", "python"},
        {" Python ", "python"},
        {"python3", "python"},
        {"sh", "bash"},
        {"shell", "bash"},
        {"zsh", "bash"},
        {"console", "bash"},
        {"env", "bash"},
        {"dockerfile", "bash"},
        {"ps1", "powershell"},
        {"pwsh", "powershell"},
        {"c", "cpp"},
        {"c++", "cpp"},
        {"h", "cpp"},
        {"cs", "csharp"},
        {"C#", "csharp"},
        {"html", "xml"},
        {"svg", "xml"},
        {"vue", "xml"},
        {"yml", "yaml"},
        {"md", "markdown"},
        {"rs", "rust"},
        {"golang", "go"},
        {"kt", "kotlin"},
        {"toml", "ini"},
        {"jsonc", "json"},
        {"json5", "json"},
        {"postgresql", "sql"},
        // A file name or an extension written as the tag.
        {"main.py", "python"},
        {"src/App.tsx", "typescript"},
        {"Dockerfile", "bash"},
        {".env.local", "bash"},
        {"hpp", "cpp"},
        {".rs", "rust"},
        {"arb", "json"},
        // Unknown tags are plain text.
        {"", nullptr},
        {"text", nullptr},
        {"plaintext", nullptr},
        {"diff", nullptr},
        {"makefile", nullptr},
        {"brainfuck", nullptr},
        {"app.env", nullptr},
    };
    expectLanguages(languageForFenceTag, std::begin(cases), std::end(cases));
}

} // namespace
} // namespace Tavrin::Editor
