/*
 * Describes the tools to the model and carries out the calls it sends back. run decodes the
 * arguments and hands them to dispatch, which picks the tool by name; exceptions about paths,
 * arguments and files come back as error results the model can read. Tools that wait for the user
 * or a process are coroutines, and the toolbox may be destroyed while they are suspended. Code
 * after such a wait therefore uses values read beforehand, or checks a QPointer before touching
 * members.
 */
#include "features/agent/tools/agent_toolbox.h"

#include "core/file_error.h"
#include "features/agent/tools/command_guard.h"
#include "features/agent/tools/command_runner.h"
#include "features/agent/tools/output_trim.h"
#include "features/agent/tools/tool_arguments.h"

#include <QDir>

namespace Tavrin::Agent {

using Ai::Json;
using Ai::OrderedJson;

namespace {

struct Property
{
    const char* name;
    const char* type;
    const char* description; // nullptr: none
    bool required;
};

// Builds the JSON schema for one tool. With hasRequired false the "required" key is left out
// altogether, instead of being sent as an empty array.
Ai::ToolSpec spec(const char* name, const char* description, std::initializer_list<Property> properties,
                  bool hasRequired = true)
{
    OrderedJson schema = OrderedJson::object();
    schema["type"] = "object";
    OrderedJson props = OrderedJson::object();
    OrderedJson required = OrderedJson::array();
    for (const Property& property : properties) {
        OrderedJson entry = OrderedJson::object();
        entry["type"] = property.type;
        if (property.description)
            entry["description"] = property.description;
        props[property.name] = std::move(entry);
        if (property.required)
            required.push_back(property.name);
    }
    schema["properties"] = std::move(props);
    if (hasRequired)
        schema["required"] = std::move(required);
    return Ai::ToolSpec{QString::fromUtf8(name), QString::fromUtf8(description), std::move(schema)};
}

Json decodeArguments(const QString& text)
{
    // Parsing runs with exceptions off, so bad text yields a discarded value. That and valid JSON
    // that is not an object, such as "[]" or "5", both come back as null, which callers test for;
    // "{}" passes.
    const Json args = Json::parse(text.toStdString(), nullptr, false);
    return args.is_discarded() || !args.is_object() ? Json() : args;
}

QString baseName(const QString& path)
{
    QString slashed = path;
    slashed.replace('\\', '/');
    return slashed.mid(slashed.lastIndexOf('/') + 1);
}

QString stringOrEmpty(const Json& args, const char* key)
{
    return optionalString(args, key).value_or(QString());
}

} // namespace

// A missing key and a value of another type raise the same ArgumentError, which run turns into an
// answer for the model. Trimming serves only the emptiness test; the value is returned with its
// white space intact.
QString stringArgument(const Json& args, const char* key, bool allowEmpty)
{
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string())
        throw ArgumentError(QStringLiteral("faltou o parâmetro \"%1\" (texto)").arg(QLatin1String(key)));
    QString value = QString::fromStdString(it->get_ref<const std::string&>());
    if (!allowEmpty && value.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("\"%1\" não pode ser vazio").arg(QLatin1String(key)));
    return value;
}

// A value of another type counts as absent here, where stringArgument would throw.
std::optional<QString> optionalString(const Json& args, const char* key)
{
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// Absent and null both mean "not given". Another non-numeric type throws an exception that run
// does not catch, so it ends up with run's caller instead of becoming a tool answer.
std::optional<qint64> integerArgument(const Json& args, const char* key)
{
    const auto it = args.find(key);
    if (it == args.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw ToolArgumentTypeException(std::string("\"") + key + "\" deve ser um número");
    return Ai::truncatedInteger(*it);
}

bool flagArgument(const Json& args, const char* key)
{
    const auto it = args.find(key);
    // Only a JSON true counts: the string "true" and the number 1 read as false.
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

AgentToolbox::AgentToolbox(AskCommand askCommand, AskEdit askEdit, OnFileWritten onFileWritten,
                           OpenInBrowser openInBrowser, const QString& workspaceFolder,
                           AgentToolSettings settings, QObject* parent)
    : QObject(parent)
    , _askCommand(std::move(askCommand))
    , _askEdit(std::move(askEdit))
    , _onFileWritten(std::move(onFileWritten))
    , _openInBrowser(std::move(openInBrowser))
    , _sandbox(workspaceFolder)
    , _settings(settings)
{}

AgentToolbox::~AgentToolbox()
{
    // A command may still be running in a suspended coroutine, so it is told to stop before the
    // members go away.
    cancel();
}

// The list is built on the first call and shared afterwards. Tool names are repeated in activityOf
// and dispatch, so a new or renamed tool has to be changed in all three places.
const QList<Ai::ToolSpec>& AgentToolbox::definitions()
{
    static const QList<Ai::ToolSpec> tools = {
        spec("list_files", "Lista arquivos e pastas (respeita .gitignore). Pastas terminam com /.",
             {{"path", "string", "Pasta relativa ao projeto. Padrão: raiz.", false},
              {"recursive", "boolean", "Incluir subpastas. Padrão: false.", false}},
             false),
        spec("read_file", "Lê um arquivo de texto. Use start_line/end_line para ler só um trecho.",
             {{"path", "string", nullptr, true},
              {"start_line", "integer", "Primeira linha (começa em 1).", false},
              {"end_line", "integer", "Última linha (inclusive).", false}}),
        spec("search",
             "Procura texto (ou regex) nos arquivos do projeto. Devolve caminho:linha: trecho.",
             {{"query", "string", nullptr, true},
              {"regex", "boolean", "Tratar query como expressão regular.", false},
              {"path", "string", "Limitar a uma pasta.", false}}),
        spec("edit_file",
             "Troca um trecho exato de um arquivo existente. old_text precisa aparecer uma única "
             "vez; inclua linhas vizinhas para torná-lo único. O usuário aprova a mudança.",
             {{"path", "string", nullptr, true},
              {"old_text", "string", nullptr, true},
              {"new_text", "string", nullptr, true}}),
        spec("create_file",
             "Cria um arquivo novo com o conteúdo completo. Falha se já existir. O usuário aprova.",
             {{"path", "string", nullptr, true}, {"content", "string", nullptr, true}}),
        spec("run_command",
             "Roda um comando no PowerShell, na pasta do projeto. O usuário confirma antes. Não use "
             "para servidores que ficam rodando para sempre.",
             {{"command", "string", nullptr, true},
              {"timeout_seconds", "integer", "Padrão 120, máximo 300.", false}}),
        spec("open_in_browser",
             "Abre um arquivo do projeto (ex.: index.html) ou um endereço no navegador do app.",
             {{"target", "string", "Caminho relativo ou URL (http://localhost:3000).", true}}),
    };
    return tools;
}

ToolActivity AgentToolbox::activityOf(const Ai::ToolCall& call)
{
    // Unreadable arguments become an empty object, so the activity still gets its kind, with an
    // empty target. The error itself is reported by run.
    Json args = decodeArguments(call.arguments);
    if (args.is_null())
        args = Json::object();
    const QString& name = call.name;
    if (name == QLatin1String("list_files"))
        return {ToolKind::list, stringOrEmpty(args, "path")};
    if (name == QLatin1String("read_file"))
        return {ToolKind::read, baseName(stringOrEmpty(args, "path"))};
    if (name == QLatin1String("search"))
        return {ToolKind::search, stringOrEmpty(args, "query")};
    if (name == QLatin1String("edit_file"))
        return {ToolKind::edit, baseName(stringOrEmpty(args, "path"))};
    if (name == QLatin1String("create_file"))
        return {ToolKind::create, baseName(stringOrEmpty(args, "path"))};
    if (name == QLatin1String("run_command"))
        return {ToolKind::command, stringOrEmpty(args, "command")};
    if (name == QLatin1String("open_in_browser"))
        return {ToolKind::browser, stringOrEmpty(args, "target")};
    return {ToolKind::unknown, name};
}

// The call is taken by value so that the coroutine owns it while suspended; a reference could
// outlive the caller's object.
QCoro::Task<ToolResult> AgentToolbox::run(Ai::ToolCall call)
{
    const Json args = decodeArguments(call.arguments);
    if (args.is_null())
        co_return ToolResult{QStringLiteral("Erro: argumentos não são um JSON válido."), true};
    // Read now: the toolbox may be gone once an approval has been answered.
    const qsizetype limit = answerLimit();
    try {
        ToolResult result = co_await dispatch(call, args);
        // A command's answer comes trimmed already: its output is never held whole.
        if (call.name != QLatin1String("run_command"))
            result.text = trimOutput(result.text, limit);
        co_return result;
    } catch (const OutsideProjectException& error) {
        co_return ToolResult{
            QStringLiteral("Erro: %1 está fora da pasta do projeto. Só é permitido dentro dela.")
                .arg(error.path()),
            true};
    } catch (const InvalidPathException& error) {
        co_return ToolResult{QStringLiteral("Erro: ") + error.text(), true};
    } catch (const ArgumentError& error) {
        co_return ToolResult{QStringLiteral("Erro: ") + error.message(), true};
    } catch (const FileSystemException& error) {
        co_return ToolResult{
            QStringLiteral("Erro de arquivo: %1 (%2)").arg(error.reason(), error.path()), true};
    }
}

// References are enough here because run awaits this task at once, and its frame keeps the call
// and the arguments alive until the task ends.
QCoro::Task<ToolResult> AgentToolbox::dispatch(const Ai::ToolCall& call, const Json& args)
{
    const QString& name = call.name;
    if (name == QLatin1String("list_files"))
        co_return listFiles(args);
    if (name == QLatin1String("read_file"))
        co_return readFile(args);
    if (name == QLatin1String("search"))
        co_return search(args);
    if (name == QLatin1String("edit_file"))
        co_return co_await edit(args);
    if (name == QLatin1String("create_file"))
        co_return co_await create(args);
    if (name == QLatin1String("run_command"))
        co_return co_await command(args);
    if (name == QLatin1String("open_in_browser"))
        co_return openInBrowser(args);
    co_return ToolResult{QStringLiteral("Erro: ferramenta desconhecida \"%1\".").arg(name), true};
}

void AgentToolbox::cancel()
{
    // The QPointer turns null once the runner is destroyed, so calling this with no command
    // running does nothing.
    if (_runningProcess)
        _runningProcess->cancel();
}

// Goes from checks to approval to execution. A blocked command or a timeout of the wrong type ends
// the call before the user is asked anything.
QCoro::Task<ToolResult> AgentToolbox::command(const Json& args)
{
    const QString text = stringArgument(args, "command", false);
    // Read now: the toolbox may be gone once the user has answered.
    const qsizetype outputLimit = answerLimit();
    if (const auto label = blockedReason(text)) {
        co_return ToolResult{
            trimOutput(QStringLiteral("Comando bloqueado por segurança (%1). Não tente contornar.")
                           .arg(*label),
                       outputLimit),
            true};
    }
    const std::optional<qint64> requested = integerArgument(args, "timeout_seconds");
    // Tells after each wait whether the toolbox still exists, since this coroutine can outlive it.
    QPointer<AgentToolbox> self(this);
    const bool allowed = co_await _askCommand(text);
    // A toolbox destroyed during the question is handled like a refusal, and the command does not
    // start. A refusal is a normal answer, not an error, so isError stays false.
    if (!allowed || !self) {
        co_return ToolResult{
            trimOutput(QStringLiteral("O usuário não autorizou o comando."), outputLimit), false};
    }

    // Members can be read again here because self was just checked and nothing has been awaited
    // since.
    const std::chrono::seconds limit = commandTimeLimit(
        requested ? std::optional<double>(double(*requested)) : std::nullopt,
        _settings.commandTimeout);
    // The runner lives in the coroutine's frame, not in the toolbox, so it stays valid if the
    // toolbox is destroyed while the command runs.
    CommandRunner runner(text, _sandbox.root(), limit, outputLimit, _outputDrain);
    // Lets cancel and the destructor reach the command during the wait below.
    _runningProcess = &runner;
    const CommandOutcome outcome = co_await runner.run();
    // Once the wait is over, the member may be gone along with the toolbox, so it is cleared only
    // if self is still set.
    if (self)
        _runningProcess = nullptr;
    // Uses only locals, for the same reason. A timeout counts as an error whatever the exit code,
    // and so does any exit code other than 0.
    co_return ToolResult{commandAnswer(outcome, limit), outcome.timedOut || outcome.exitCode != 0};
}

} // namespace Tavrin::Agent
