// The tools that change files: edit_file and create_file. Nothing is written before the
// user approves the change, and nothing after it when the file is no longer the one the
// proposal was made from: the user may have changed it while the card waited.

#include "core/file_error.h"
#include "core/text_file.h"
#include "features/agent/tools/agent_toolbox.h"
#include "features/agent/tools/tool_arguments.h"

#include <QDir>
#include <QFileInfo>

namespace Tavrin::Agent {

using Ai::Json;

namespace {

QString withLf(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Non-overlapping exact occurrences, left to right; the first one's position.
qsizetype countOccurrences(const QString& content, const QString& passage, qsizetype& first)
{
    qsizetype count = 0;
    first = -1;
    for (qsizetype at = content.indexOf(passage); at >= 0;
         at = content.indexOf(passage, at + passage.size())) {
        if (count++ == 0)
            first = at;
    }
    return count;
}

// Whether the file still holds exactly `bytes`.
ToolResult unsavedInEditor(const QString& path)
{
    return {QStringLiteral("Erro: o arquivo %1 tem alterações não salvas no editor; nada foi "
                           "gravado. Peça ao usuário para salvar ou descartar as alterações e "
                           "leia o arquivo de novo.")
                .arg(path),
            true};
}

bool stillHolds(const QString& file, const QByteArray& bytes)
{
    const QFileInfo info(file);
    return info.isFile() && info.size() == bytes.size() && readFileBytes(file) == bytes;
}

} // namespace

QCoro::Task<ToolResult> AgentToolbox::edit(const Json& args)
{
    const QString pathArgument = stringArgument(args, "path");
    const QString file = _sandbox.resolve(pathArgument);
    const QString oldText = withLf(stringArgument(args, "old_text", false));
    const QString newText = withLf(stringArgument(args, "new_text"));
    const QFileInfo info(file);
    if (!info.isFile())
        throw ArgumentError(
            QStringLiteral("arquivo não existe. Para arquivo novo use create_file."));
    checkReadableSize(info);

    const QByteArray previous = readFileBytes(file);
    const TextFile before = decodeTextFile(previous);
    // Rewriting a file that is not UTF-8 would silently change every malformed byte in it,
    // not just the edited passage.
    if (!before.validUtf8)
        throw ArgumentError(QStringLiteral("o arquivo não é UTF-8 válido; não dá para alterá-lo "
                                           "sem estragar o resto. Peça ao usuário para editá-lo."));
    qsizetype at = -1;
    const qsizetype count = countOccurrences(before.text, oldText, at);
    if (count == 0)
        throw ArgumentError(QStringLiteral(
            "old_text não encontrado. Leia o arquivo de novo e copie o trecho exato."));
    if (count > 1)
        throw ArgumentError(QStringLiteral("old_text aparece %1 vezes. Inclua mais linhas vizinhas "
                                           "para ficar único.")
                                .arg(count));
    QString after = before.text;
    after.replace(at, oldText.size(), newText);

    const QString path = _sandbox.relative(file);
    QPointer<AgentToolbox> self(this);
    // Named, not a braced temporary: GCC 12 destroys such a temporary twice inside co_await.
    EditProposal proposal{path, false, lineDiff(before.text, after)};
    const bool approved = co_await _askEdit(std::move(proposal));
    if (!approved || !self)
        co_return ToolResult{QStringLiteral("O usuário rejeitou a mudança em %1. Não insista; "
                                            "pergunte o que ele prefere.")
                                 .arg(path)};
    // Throws when a folder on the way has become a link that leads outside meanwhile.
    _sandbox.resolve(pathArgument);
    if (!stillHolds(file, previous))
        co_return ToolResult{
            QStringLiteral("O arquivo %1 mudou desde a proposta; nada foi gravado. "
                           "Leia o arquivo de novo antes de propor outra mudança.")
                .arg(path),
            true};
    if (_hasUnsavedEdits && _hasUnsavedEdits(file))
        co_return unsavedInEditor(path);
    const QByteArray written = encodeTextFile(after, before.bom, before.crlf);
    writeFileBytes(file, written);
    _onFileWritten(FileWrite{file, path, previous, written});
    co_return ToolResult{QStringLiteral("Arquivo %1 alterado.").arg(path)};
}

QCoro::Task<ToolResult> AgentToolbox::create(const Json& args)
{
    const QString pathArgument = stringArgument(args, "path", false);
    const QString file = _sandbox.resolve(pathArgument);
    const QString content = withLf(stringArgument(args, "content"));
    const QString path = _sandbox.relative(file);
    const auto taken = [&file] {
        return QFileInfo::exists(file) || QFileInfo(file).isSymLink();
    };
    if (taken())
        throw ArgumentError(QStringLiteral("%1 já existe. Use edit_file para alterar.").arg(path));

    QPointer<AgentToolbox> self(this);
    EditProposal proposal{path, true, lineDiff(QString(), content)};
    const bool approved = co_await _askEdit(std::move(proposal));
    if (!approved || !self)
        co_return ToolResult{QStringLiteral("O usuário rejeitou criar %1. Não insista; pergunte o "
                                            "que ele prefere.")
                                 .arg(path)};
    // Throws when a folder on the way has become a link that leads outside meanwhile.
    _sandbox.resolve(pathArgument);
    if (taken())
        co_return ToolResult{
            QStringLiteral("O arquivo %1 apareceu desde a proposta; nada foi "
                           "gravado. Leia o arquivo antes de propor outra mudança.")
                .arg(path),
            true};
    // A tab may still hold a file that was deleted on disk.
    if (_hasUnsavedEdits && _hasUnsavedEdits(file))
        co_return unsavedInEditor(path);
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileSystemException(QStringLiteral("não foi possível criar a pasta"), folder);
    const QByteArray written = encodeTextFile(content, false, false);
    writeFileBytes(file, written);
    _onFileWritten(FileWrite{file, path, std::nullopt, written});
    co_return ToolResult{QStringLiteral("Arquivo %1 criado.").arg(path)};
}

} // namespace Tavrin::Agent
