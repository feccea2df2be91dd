#include "cli/command_line_modes.h"

#include "core/assets.h"
#include "core/http_text.h"
#include "core/number_text.h"
#include "core/report_file.h"
#include "features/ai/ai_exception.h"
#include "features/ai/key_store.h"
#include "features/ai/model_config.h"
#include "features/ai/openrouter/openrouter_provider.h"
#include "cli/rules_benchmark.h"

#include <memory>

namespace Tavrin::Ai {

namespace {

const QString noAccountReport = QStringLiteral("Nenhuma conta de IA conectada.\n");

QString textAsset(const CommandLineEnvironment& environment, const QString& path)
{
    const QByteArray bytes = environment.readAsset(path);
    if (!isValidUtf8(bytes))
        throw AssetException(path.toStdString() + " não é UTF-8 válido");
    return QString::fromUtf8(bytes);
}

ModelConfig loadCatalogue(const CommandLineEnvironment& environment)
{
    return ModelConfig::parse(environment.readAsset(QString::fromLatin1(ModelConfig::assetPath)));
}

QString balanceLine(const AiBalance& balance)
{
    return QStringLiteral("saldo: %1 restante=%2 usado=%3\n")
        .arg(toString(balance.source),
             balance.remaining ? shortestDecimal(*balance.remaining) : QStringLiteral("null"),
             shortestDecimal(balance.spent));
}

ChatRequest probeRequest(const QString& model)
{
    OrderedJson parameters = OrderedJson::object();
    parameters["type"] = "object";
    parameters["properties"] = OrderedJson::object();
    ChatRequest request;
    request.model = model;
    request.messages = {ChatMessage::user(QStringLiteral("Responda só: oi"))};
    request.tools = {ToolSpec{QStringLiteral("list_files"), QStringLiteral("Lista arquivos."),
                              std::move(parameters)}};
    request.maxTokens = 30;
    request.cachePrompt = true;
    return request;
}

QString invalidAnswerText(const InvalidResponseException& error)
{
    return QStringLiteral("resposta inválida do servidor: ") + QString::fromUtf8(error.what());
}

// A malformed answer is one model's fault like a provider failure: it costs that line, not
// the report.
QCoro::Task<QString> probeOne(const AiProvider& provider, const QString& model)
{
    try {
        ChatStreamReader reader(provider.chat(probeRequest(model)));
        QString answer;
        while (const auto event = co_await reader.next()) {
            if (const auto* delta = std::get_if<TextDelta>(&*event))
                answer += delta->text;
        }
        co_return QStringLiteral("OK    %1: %2\n").arg(model, answer.trimmed());
    } catch (const AiException& failure) {
        co_return QStringLiteral("ERRO  %1: %2\n").arg(model, failure.text());
    } catch (const InvalidResponseException& failure) {
        co_return QStringLiteral("ERRO  %1: %2\n").arg(model, invalidAnswerText(failure));
    }
}

QCoro::Task<int> probeModels(const CommandLineMode& mode, const QString& key,
                     CommandLineEnvironment& environment)
{
    const ModelConfig catalogue = loadCatalogue(environment);
    const auto provider = OpenRouterProvider::withKey(key, environment.openRouterHost);

    QString report;
    try {
        report += balanceLine(co_await provider->balance());
    } catch (const AiException& failure) {
        report += QStringLiteral("saldo: ERRO %1\n").arg(failure.text());
    } catch (const InvalidResponseException& failure) {
        report += QStringLiteral("saldo: ERRO %1\n").arg(invalidAnswerText(failure));
    }

    QStringList models{catalogue.triageModel().id};
    for (ModelTier tier : {ModelTier::barato, ModelTier::medio, ModelTier::forte})
        models.append(catalogue[tier].id);
    for (const ModelInfo& model : catalogue.free)
        models.append(model.id);
    models += mode.extraModels;

    for (const QString& model : models)
        report += co_await probeOne(*provider, model);
    writeReport(mode.reportPath, report);
    co_return exitDone;
}

QCoro::Task<int> accountInfo(const CommandLineMode& mode, const QString& key,
                     CommandLineEnvironment& environment)
{
    QString report;
    for (const QString& path : {QStringLiteral("/credits"), QStringLiteral("/key")}) {
        HttpRequest request;
        request.url = QUrl(environment.openRouterHost + QStringLiteral("/api/v1") + path);
        request.headers = {{"Authorization", "Bearer " + key.toUtf8()}};
        request.inactivityTimeoutMs = OpenRouterProvider::inactivityTimeoutMs;
        const HttpResponse response = co_await fetch(std::move(request));
        report += QStringLiteral("%1 HTTP %2: %3\n")
                      .arg(path, QString::number(response.status),
                           decodeBody(response.body, headerValue(response.headers, "Content-Type")));
    }
    writeReport(mode.reportPath, report);
    co_return exitDone;
}

QCoro::Task<int> measureRules(const CommandLineMode& mode, const QString& key,
                     CommandLineEnvironment& environment)
{
    const ModelConfig catalogue = loadCatalogue(environment);
    const QString model = catalogue[ModelTier::barato].id;
    const auto provider = OpenRouterProvider::withKey(key, environment.openRouterHost);
    const QString baseline =
        textAsset(environment, QStringLiteral("assets/prompts/agent_system_baseline.md"));
    const QString agent = textAsset(environment, QStringLiteral("assets/prompts/agent_system.md"));

    QList<BenchmarkRow> rows;
    try {
        rows = co_await runRulesBenchmark(*provider, baseline, model, agent);
    } catch (const AiException& failure) {
        writeReport(mode.reportPath, QStringLiteral("Falhou: %1\n").arg(failure.text()));
        co_return exitProviderFailure;
    }
    writeReport(mode.reportPath, benchmarkReport(rows, model, environment.now()));
    co_return exitDone;
}

QString oneLine(QString text)
{
    return text.replace('\r', ' ').replace('\n', ' ');
}

} // namespace

std::optional<CommandLineMode> findCommandLineMode(const QStringList& arguments)
{
    using Kind = CommandLineMode::Kind;
    const std::pair<QLatin1String, Kind> options[] = {
        {QLatin1String("--medir-regras="), Kind::measureRules},
        {QLatin1String("--ver-conta="), Kind::accountInfo},
        {QLatin1String("--testar-modelos="), Kind::probeModels},
    };
    for (const auto& [option, kind] : options) {
        for (const QString& argument : arguments) {
            if (!argument.startsWith(option))
                continue;
            CommandLineMode mode{kind, argument.mid(option.size())};
            if (kind == Kind::probeModels) {
                for (const QString& other : arguments) {
                    if (!other.startsWith(QLatin1String("--")))
                        mode.extraModels.append(other);
                }
            }
            return mode;
        }
    }
    return std::nullopt;
}

QCoro::Task<int> runCommandLineMode(CommandLineMode mode, CommandLineEnvironment environment)
{
    auto failed = [&environment](int code, const QString& message) {
        environment.printError(QStringLiteral("tavrin-code: ") + oneLine(message));
        return code;
    };
    try {
        KeyStore keys(*environment.secureStore);
        const std::optional<QString> key = co_await keys.read();
        if (!key) {
            writeReport(mode.reportPath, noAccountReport);
            co_return exitNoKey;
        }
        switch (mode.kind) {
        case CommandLineMode::Kind::measureRules:
            co_return co_await measureRules(mode, *key, environment);
        case CommandLineMode::Kind::accountInfo:
            co_return co_await accountInfo(mode, *key, environment);
        case CommandLineMode::Kind::probeModels:
            co_return co_await probeModels(mode, *key, environment);
        }
    } catch (const AssetException& error) {
        co_return failed(exitBadAsset, QString::fromUtf8(error.what()));
    } catch (const ModelConfigException& error) {
        co_return failed(exitBadAsset, QString::fromUtf8(error.what()));
    } catch (const ReportWriteException& error) {
        co_return failed(exitReportNotWritten, QString::fromUtf8(error.what()));
    } catch (const AiException& error) {
        co_return failed(exitBadAnswer, QStringLiteral("falha de conexão: ") + error.text());
    } catch (const HttpTransportException& error) {
        co_return failed(exitBadAnswer,
                         QStringLiteral("falha de conexão: ") + QString::fromUtf8(error.what()));
    } catch (const InvalidResponseException& error) {
        co_return failed(exitBadAnswer, invalidAnswerText(error));
    } catch (const SecureStoreTimeoutException& error) {
        co_return failed(exitSecureStoreSilent, QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        co_return failed(exitInternal, QStringLiteral("falha inesperada: ") + QString::fromUtf8(error.what()));
    }
    co_return exitInternal;
}

} // namespace Tavrin::Ai
