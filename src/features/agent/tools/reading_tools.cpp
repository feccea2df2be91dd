// The tools that only read or navigate: list_files, read_file, search, open_in_browser.

#include "core/file_error.h"
#include "core/text_file.h"
#include "features/agent/tools/agent_toolbox.h"
#include "features/agent/tools/javascript_pattern.h"
#include "features/agent/tools/search_prefilter.h"
#include "features/agent/tools/tool_arguments.h"
#include "features/files/project_walker.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Tavrin::Agent {

using Ai::Json;

namespace {

// A file of exactly this size is still searched; a larger one is passed over without a note in the
// answer. It also bounds how far the shared read buffer in `search` grows.
constexpr qint64 maxSearchBytes = 1024 * 1024;
// The start folder has depth 0 and a folder at depth 12 is still listed but not descended from, so
// entries appear down to 13 levels below the start.
constexpr int maxListDepth = 12;
constexpr qsizetype maxSnippet = 200;

// `source` is the translated pattern, or the escaped query for a literal search.
QRegularExpression searchPattern(const QString& source, bool regex)
{
    // The verb has to stand at the very start of the pattern. `search` splits on "\n" only, so a
    // line from a CRLF file still ends in "\r"; with ANYCRLF and the multiline option `$` matches
    // before that "\r". A regex is case-sensitive, a literal query is not.
    QRegularExpression pattern =
        regex ? QRegularExpression(QStringLiteral("(*ANYCRLF)") + source,
                                   QRegularExpression::MultilineOption)
              : QRegularExpression(source, QRegularExpression::CaseInsensitiveOption);
    if (!pattern.isValid())
        throw ArgumentError(QStringLiteral("regex inválida: ") + pattern.errorString());
    pattern.optimize();
    return pattern;
}

// Matching the whole file once is much cheaper than line by line; it is only a shortcut when
// no match in the whole text means no match in any line, which look-arounds (they see the
// next or previous line there) and the subject-start anchors can break.
bool canSkipByWholeText(const QString& translated)
{
    // For example `a(?!\s)` finds nothing in "a\nb" as a whole, yet matches the line "a" alone.
    // The test is purely textual, so a named group or an escaped "(" before "*" also gives false,
    // which only costs the shortcut.
    for (const char* construct : {"(?<", "(?!", "\\A", "\\z", "\\Z", "\\G", "\\K", "(*"}) {
        if (translated.contains(QLatin1String(construct)))
            return false;
    }
    return true;
}

QString snippetOf(const QString& line)
{
    // Trimming also drops the "\r" left from a CRLF line end. A cut snippet has 201 characters,
    // the ellipsis included.
    const QString trimmed = line.trimmed();
    return trimmed.size() > maxSnippet ? trimmed.left(maxSnippet) + QStringLiteral("…") : trimmed;
}

} // namespace

ToolResult AgentToolbox::listFiles(const Json& args)
{
    const QString path = optionalString(args, "path").value_or(QString());
    const QString start = _sandbox.resolve(path);
    if (!QFileInfo(start).isDir())
        throw ArgumentError(QStringLiteral("pasta não existe: ") + path);

    Files::ProjectWalker walker(_sandbox.root());
    const bool recursive = flagArgument(args, "recursive");
    const int limit = _settings.maxListEntries;
    QStringList lines;
    // Depth first: a folder's line is followed directly by its contents. It is a std::function so
    // that the lambda can call itself by name.
    const std::function<void(const QString&, int)> walk = [&](const QString& folder, int depth) {
        for (const Files::FileEntry& entry : walker.children(folder)) {
            // Checked before each append, so `lines` never passes the limit; once it is reached,
            // every outer level returns at its next entry too.
            if (lines.size() >= limit)
                return;
            const bool isDir = entry.kind == Files::FileKind::directory;
            lines << walker._rel(entry.path) + (isDir ? QStringLiteral("/") : QString());
            if (recursive && isDir && depth < maxListDepth)
                walk(entry.path, depth + 1);
        }
    };
    walk(start, 0);
    if (lines.isEmpty())
        return {QStringLiteral("(pasta vazia)")};
    QString text = lines.join('\n');
    if (lines.size() >= limit)
        text += QStringLiteral("\n[lista cortada em %1]").arg(limit);
    return {text};
}

ToolResult AgentToolbox::readFile(const Json& args)
{
    const QString path = stringArgument(args, "path");
    const QString file = _sandbox.resolve(path);
    const QFileInfo info(file);
    if (info.isDir()) {
        throw ArgumentError(path + QStringLiteral(" é uma pasta, não um arquivo. Use list_files "
                                                  "para ver o que há nela."));
    }
    if (!info.isFile())
        throw ArgumentError(QStringLiteral("arquivo não existe: ") + path);
    // Comes before the read, so the size is judged from the file's metadata and not after loading
    // it.
    checkReadableSize(info);
    const QByteArray bytes = readFileBytes(file);
    if (looksBinary(bytes))
        throw ArgumentError(QStringLiteral("arquivo binário, não é texto"));

    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The split always gives at least one element, even for an empty file, so the clamps below
    // have a valid range. A final "\n" adds an empty last line: "a\nb\n" counts as 3.
    const QStringList lines = text.split('\n');
    const qint64 count = lines.size();
    const qint64 first =
        std::clamp<qint64>(integerArgument(args, "start_line").value_or(1), 1, count);
    // `first` is the lower bound, so at least one line is returned. With 10 lines, a start of 8
    // and an end of 3 give 8-8, and a start of 50 gives 10-10.
    const qint64 last =
        std::clamp<qint64>(integerArgument(args, "end_line").value_or(count), first, count);
    // The four-argument arg() replaces in a single pass, so a "%1" in the file name stays as it
    // is; the content is appended afterwards for the same reason.
    return {QStringLiteral("%1 (linhas %2-%3 de %4)\n")
                .arg(_sandbox.relative(file), QString::number(first), QString::number(last),
                     QString::number(count)) +
            lines.mid(first - 1, last - first + 1).join('\n')};
}

// Each file passes tests ordered from cheap to dear: size, raw bytes, the whole decoded text, and
// only then line by line. A line gives at most one result, however many matches it has.
ToolResult AgentToolbox::search(const Json& args)
{
    const QString query = stringArgument(args, "query");
    const bool regex = flagArgument(args, "regex");
    const QString source =
        regex ? translatedJavaScriptPattern(query) : QRegularExpression::escape(query);
    const QRegularExpression pattern = searchPattern(source, regex);
    // A literal query is escaped and so has no look-arounds or anchors: text without a match has
    // no line with one.
    const bool skipByWholeText = !regex || canSkipByWholeText(source);
    const QString start = _sandbox.resolve(optionalString(args, "path").value_or(QString()));

    std::optional<BytePrefilter> prefilter;
    // Takes the query as given, not the translation, because it reads JavaScript syntax. `colou?r`
    // requires "colo"; the literal "disk" requires "di" in either case. With no required text,
    // files go on to decoding unfiltered.
    if (const std::optional<RequiredText> required = requiredText(query, regex))
        prefilter.emplace(*required);

    Files::ProjectWalker walker(_sandbox.root());
    auto files = walker.files(start);
    const int limit = _settings.maxSearchResults;
    QStringList results;
    QByteArray buffer; // one allocation for all the files
    while (results.size() < limit) {
        const std::optional<Files::FileEntry> entry = files.next();
        if (!entry)
            break;
        QFile file(entry->path);
        // Unbuffered because the file is read in one call straight into `buffer`. A file that
        // cannot be opened or read is skipped and does not end the search.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            continue;
        const qint64 size = file.size();
        if (size > maxSearchBytes)
            continue;
        buffer.resize(size);
        const qint64 read = file.read(buffer.data(), size);
        if (read < 0)
            continue;
        // Covers only the bytes actually read: if the file shrank after size(), the rest of the
        // buffer may still hold an earlier file's content.
        const QByteArrayView bytes(buffer.constData(), read);
        // Both tests work on raw bytes, so a rejected file is never converted to UTF-16.
        if (looksBinary(bytes) || (prefilter && !prefilter->mayMatch(bytes)))
            continue;
        const QString text = QString::fromUtf8(bytes);
        if (skipByWholeText && !pattern.match(text).hasMatch())
            continue;
        const QString rel = walker._rel(entry->path);
        qsizetype lineStart = 0;
        for (qsizetype number = 1; results.size() < limit; ++number) {
            const qsizetype end = text.indexOf('\n', lineStart);
            // A view, so only matching lines are copied. After a final "\n" lineStart equals the
            // text size, which gives one last empty line that a pattern such as `^$` can match.
            const QStringView line =
                QStringView(text).sliced(lineStart, (end < 0 ? text.size() : end) - lineStart);
            if (pattern.match(line).hasMatch())
                results << QStringLiteral("%1:%2: %3")
                               .arg(rel, QString::number(number), snippetOf(line.toString()));
            if (end < 0)
                break;
            lineStart = end + 1;
        }
    }
    if (results.isEmpty())
        return {QStringLiteral("Nada encontrado.")};
    QString text = results.join('\n');
    if (results.size() >= limit)
        text += QStringLiteral("\n[parou em %1 resultados]").arg(limit);
    return {text};
}

ToolResult AgentToolbox::openInBrowser(const Json& args)
{
    const QString target = stringArgument(args, "target", false);
    static const QRegularExpression web(QStringLiteral("^https?://"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Only this branch opens anything, and its target does not go through the sandbox. Whatever
    // lacks the prefix is taken as a project path and ends in an exception.
    if (web.match(target).hasMatch()) {
        _openInBrowser(target);
        return {QStringLiteral("Aberto no navegador: ") + target};
    }
    // Resolved first, so a path outside the project is refused before its existence is looked up.
    const QString file = _sandbox.resolve(target);
    if (!QFileInfo(file).isFile())
        throw ArgumentError(QStringLiteral("arquivo não existe: ") + target);
    // The built-in browser loads only web addresses: a file address would let a page read
    // the computer's files.
    throw ArgumentError(
        QStringLiteral("o navegador embutido só abre endereços http e https. Para ver %1, "
                       "sirva a pasta com um servidor local (por exemplo: npx serve) e abra o "
                       "endereço dele.")
            .arg(_sandbox.relative(file)));
}

} // namespace Tavrin::Agent
