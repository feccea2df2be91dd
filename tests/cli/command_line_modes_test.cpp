#include "core/wait_for.h"
#include "core/assets.h"
#include "cli/command_line_modes.h"
#include "support/fake_openrouter.h"
#include "support/in_memory_secure_store.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Ai {
namespace {

using Testing::FakeOpenRouter;
using Testing::FakeReply;
namespace sse = Testing::sse;
using Kind = CommandLineMode::Kind;

TEST(FindCommandLineMode, FirstOptionInTheFixedOrderWins)
{
    struct Case
    {
        const char* label;
        QStringList arguments;
        std::optional<Kind> kind;
        QString path;
        QStringList extra;
    };
    const Case cases[] = {
        {"no option", {"C:/projeto"}, std::nullopt, {}, {}},
        {"dump beats probe", {"--testar-modelos=p.txt", "--ver-conta=c.txt"}, Kind::accountInfo, "c.txt", {}},
        {"rules beat everything", {"--ver-conta=c", "--medir-regras=r.md"}, Kind::measureRules, "r.md", {}},
        {"first of the same option", {"--ver-conta=a", "--ver-conta=b"}, Kind::accountInfo, "a", {}},
        {"empty path", {"--ver-conta="}, Kind::accountInfo, "", {}},
        {"prefix match keeps the rest", {"--ver-conta==x"}, Kind::accountInfo, "=x", {}},
        {"probe extras in order", {"x/model", "--testar-modelos=p", "-dash", "--flag", "y/m"},
         Kind::probeModels, "p", {"x/model", "-dash", "y/m"}},
        {"option without equals is not a mode", {"--testar-modelos"}, std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        const auto mode = findCommandLineMode(c.arguments);
        ASSERT_EQ(mode.has_value(), c.kind.has_value()) << c.label;
        if (!mode)
            continue;
        EXPECT_EQ(mode->kind, *c.kind) << c.label;
        EXPECT_EQ(mode->reportPath, c.path) << c.label;
        EXPECT_EQ(mode->extraModels, c.extra) << c.label;
    }
}

const QByteArray catalogue = R"({
  "tiers": {"barato": {"id": "v/cheap"}, "medio": {"id": "v/mid"}, "forte": {"id": "v/strong"}},
  "triagem": {"id": "v/cheap"},
  "free": [{"id": "v/free:free"}]
})";

struct ModeHarness
{
    struct Result
    {
        int code = -1;
        QStringList errors;
        std::optional<QByteArray> report;
    };

    Result run(const QStringList& arguments)
    {
        const auto mode = findCommandLineMode(arguments);
        EXPECT_TRUE(mode.has_value());
        Result result;
        CommandLineEnvironment environment{
            secureStore,
            host.isEmpty() ? server.baseUrl() : host,
            [this](const QString& path) {
                if (path == "assets/config/models.json" && catalogueText)
                    return *catalogueText;
                return readAsset(path);
            },
            [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 30)); },
            [&result](const QString& line) { result.errors << line; },
        };
        result.code = Tavrin::waitForTask(runCommandLineMode(*mode, environment));
        QFile file(reportPath());
        if (file.open(QIODevice::ReadOnly))
            result.report = file.readAll();
        for (const QString& line : result.errors)
            EXPECT_FALSE(line.contains(key)) << "the key leaked";
        if (result.report) {
            EXPECT_FALSE(result.report->contains(key.toUtf8())) << "the key leaked";
        }
        return result;
    }

    QString reportPath() const { return folder.filePath("report.txt"); }
    QString option(const char* name) const { return QString::fromLatin1(name) + reportPath(); }

    void storeKey() { store.entries.insert("openrouter_api_key", key); }

    QTemporaryDir folder;
    FakeOpenRouter server;
    Testing::InMemorySecureStore store;
    SecureStore* secureStore = &store;
    QString key = QStringLiteral("sk-or-v1-secret");
    QString host;
    std::optional<QByteArray> catalogueText = catalogue;
};

class CommandLineModesTest : public testing::Test, public ModeHarness
{};

TEST_F(CommandLineModesTest, WithoutAKeyEveryModeWritesTheOneLineReport)
{
    for (const char* name : {"--testar-modelos=", "--ver-conta=", "--medir-regras="}) {
        const Result result = run({option(name)});
        EXPECT_EQ(result.code, 2) << name;
        EXPECT_EQ(result.report, "Nenhuma conta de IA conectada.\n") << name;
    }
    store.unreachable = true;
    EXPECT_EQ(run({option("--ver-conta=")}).code, 2) << "an unreachable store counts as no key";
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CommandLineModesTest, ASecureStoreThatDoesNotAnswerIsSaidSoInEveryMode)
{
    storeKey();
    store.silent = true;
    TimeLimitedStore limited(store, std::chrono::milliseconds(10));
    secureStore = &limited;
    for (const char* name : {"--testar-modelos=", "--ver-conta=", "--medir-regras="}) {
        const Result result = run({option(name)});
        EXPECT_EQ(result.code, 7) << name;
        EXPECT_EQ(result.errors, QStringList{QStringLiteral(
                                     "tavrin-code: O cofre de senhas do sistema não respondeu.")})
            << name;
        EXPECT_FALSE(result.report.has_value()) << name;
    }
    EXPECT_TRUE(server.requests().isEmpty());

    // Within its limit the store is read as ever.
    store.silent = false;
    server.enqueue("GET", "/api/v1/credits", FakeReply::status(200, "{}"));
    EXPECT_EQ(run({option("--ver-conta=")}).code, 0);
    store.unreachable = true;
    EXPECT_EQ(run({option("--ver-conta=")}).code, 2) << "an unreachable store is still no key";
}

TEST_F(CommandLineModesTest, ProbeWritesTheBalanceAndOneLinePerModel)
{
    storeKey();
    server.enqueue("GET", "/api/v1/key", FakeReply::status(200, R"({"data":{"limit_remaining":null,"usage":0}})"));
    server.enqueue("GET", "/api/v1/credits", FakeReply::status(200, R"({"data":{"total_credits":10,"total_usage":2.5}})"));
    const QByteArray route = "/api/v1/chat/completions";
    server.enqueue("POST", route, FakeReply::stream().send(sse::answer({"  o", "i \n"})));
    server.enqueue("POST", route, FakeReply::stream().send(sse::answer({"oi"})));
    server.enqueue("POST", route, FakeReply::error(404, "No endpoints found for v/mid."));
    server.enqueue("POST", route, FakeReply::stream().send(sse::text("Oi!")).send(sse::done()));
    server.enqueue("POST", route, FakeReply::error(429, "v/free:free is temporarily rate-limited"));
    server.enqueue("POST", route, FakeReply::stream().send(sse::toolCallStart(0, "c", "list_files")).send(sse::done()));
    server.enqueue("POST", route, FakeReply::stream().send(sse::answer({"olá"})));

    const Result result = run({"extra/one", option("--testar-modelos="), "-x", "--not-a-model"});
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_EQ(QString::fromUtf8(result.report.value_or("")),
              "saldo: account restante=7.5 usado=2.5\n"
              "OK    v/cheap: oi\n"
              "OK    v/cheap: oi\n"
              "ERRO  v/mid: AiHttpException: No endpoints found for v/mid.\n"
              "OK    v/strong: Oi!\n"
              "ERRO  v/free:free: AiRateLimitException: v/free:free is temporarily rate-limited\n"
              "OK    extra/one: \n"
              "OK    -x: olá\n");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 9);
    EXPECT_EQ(requests[2].body,
              R"({"model":"v/cheap","messages":[{"role":"user","content":"Responda só: oi"}],"stream":true,)"
              R"("tools":[{"type":"function","function":{"name":"list_files","description":"Lista arquivos.",)"
              R"("parameters":{"type":"object","properties":{}}}}],"max_tokens":30})");
}

TEST_F(CommandLineModesTest, ProbeGoesOnWhenTheBalanceFails)
{
    storeKey();
    server.enqueue("GET", "/api/v1/key", FakeReply::error(401, "User not found."));
    server.enqueue("POST", "/api/v1/chat/completions", FakeReply::stream().send(sse::answer({"oi"})));
    const Result result = run({option("--testar-modelos=")});
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(result.report->startsWith("saldo: ERRO AiAuthException: User not found.\nOK    v/cheap: oi\n"));
    EXPECT_EQ(result.report->count('\n'), 6);
}

TEST_F(CommandLineModesTest, ProbeRecordsMalformedAnswersAndGoesOn)
{
    storeKey();
    server.enqueue("GET", "/api/v1/key", FakeReply::status(200, "<html>oops</html>", "text/html"));
    const QByteArray route = "/api/v1/chat/completions";
    server.enqueue("POST", route, FakeReply::stream().send(sse::text("o")).send("data: \xFF\n\n"));
    server.enqueue("POST", route, FakeReply::stream().send(R"(data: {"usage":{"cost":"x"}})" "\n\n"));
    server.enqueue("POST", route, FakeReply::stream().send(sse::answer({"oi"})));
    const Result result = run({option("--testar-modelos=")});
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
    EXPECT_EQ(QString::fromUtf8(result.report.value_or("")),
              "saldo: ERRO resposta inválida do servidor: a resposta do servidor não é JSON\n"
              "ERRO  v/cheap: resposta inválida do servidor: o fluxo recebido não é UTF-8 válido\n"
              "ERRO  v/cheap: resposta inválida do servidor: campo com tipo inesperado no fluxo: cost\n"
              "OK    v/mid: oi\n"
              "OK    v/strong: oi\n"
              "OK    v/free:free: oi\n");
}

TEST_F(CommandLineModesTest, ProbeWritesNullForAnUnknownRemainingAmount)
{
    storeKey();
    server.enqueue("GET", "/api/v1/key", FakeReply::status(200, R"({"data":{"usage":0}})"));
    server.enqueue("GET", "/api/v1/credits", FakeReply::error(403, "no"));
    server.enqueue("POST", "/api/v1/chat/completions", FakeReply::stream().send(sse::answer({"oi"})));
    EXPECT_TRUE(run({option("--testar-modelos=")}).report->startsWith("saldo: unknown restante=null usado=0.0\n"));
}

TEST_F(CommandLineModesTest, DumpWritesBothAnswersAsTheyCame)
{
    storeKey();
    server.enqueue("GET", "/api/v1/credits", FakeReply::error(403, "Only management keys can fetch credits"));
    server.enqueue("GET", "/api/v1/key", FakeReply::status(200, "{\"data\":{\"label\":\"ção\"}}"));
    const Result result = run({option("--ver-conta=")});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(QString::fromUtf8(*result.report),
              "/credits HTTP 403: {\"error\":{\"code\":403,\"message\":\"Only management keys can fetch credits\"}}\n"
              "/key HTTP 200: {\"data\":{\"label\":\"ção\"}}\n");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + key.toUtf8());
    EXPECT_FALSE(requests[0].hasHeader("X-Title"));
}

TEST_F(CommandLineModesTest, RulesBenchmarkMeasuresTenRequests)
{
    storeKey();
    server.enqueue("POST", "/api/v1/chat/completions",
                   FakeReply::stream().send(sse::text("x")).send(sse::usage(100, 40, 0.001)).send(sse::done()));
    const Result result = run({option("--medir-regras=")});
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(result.report->contains("Modelo: `v/cheap` · data: 2026-12-15T09:30 ·"));
    EXPECT_TRUE(result.report->contains("| | **Total** | 500 → 500 | 200 → 200 (0%) | US$ 0.00500 → US$ 0.00500 (0%) |\n"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 10);
    EXPECT_TRUE(requests[0].body.contains(R"("max_tokens":2048,"temperature":0.0})"));
    EXPECT_TRUE(requests[0].body.contains("Você é um assistente de programação."));
    EXPECT_TRUE(requests[1].body.contains("Tavrin Code"));
}

TEST_F(CommandLineModesTest, RulesBenchmarkProviderFailureWritesOnlyTheFailure)
{
    storeKey();
    server.enqueue("POST", "/api/v1/chat/completions", FakeReply::stream().send(sse::answer({"a"})));
    server.enqueue("POST", "/api/v1/chat/completions", FakeReply::status(402, ""));
    const Result result = run({option("--medir-regras=")});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.report, "Falhou: AiNoCreditsException: HTTP 402\n");
}

TEST_F(CommandLineModesTest, FailuresOutsideTheModesEndWithOneLineAndTheirOwnCode)
{
    struct Case
    {
        const char* label;
        std::function<void(ModeHarness&)> arrange;
        QStringList arguments;
        int code;
        const char* errorStart;
    };
    const Case cases[] = {
        {"broken catalogue", [](ModeHarness& t) { t.catalogueText = QByteArray("{}"); },
         {option("--testar-modelos=")}, 3, "tavrin-code: models.json inválido"},
        {"unwritable report", [](ModeHarness& t) {
             t.server.enqueue("GET", "/api/v1/credits", FakeReply::status(200, "{}"));
         }, {"--ver-conta=" + folder.filePath("missing/dir/r.txt")}, 4, "tavrin-code: não foi possível gravar"},
        {"transport failure in the dump", [](ModeHarness& t) { t.host = "http://127.0.0.1:1"; },
         {option("--ver-conta=")}, 5, "tavrin-code: falha de conexão: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ModeHarness fresh;
        fresh.storeKey();
        c.arrange(fresh);
        QStringList arguments = c.arguments;
        arguments.replaceInStrings(reportPath(), fresh.reportPath());
        arguments.replaceInStrings(folder.path(), fresh.folder.path());
        const Result result = fresh.run(arguments);
        EXPECT_EQ(result.code, c.code);
        ASSERT_EQ(result.errors.size(), 1);
        EXPECT_TRUE(result.errors[0].startsWith(c.errorStart)) << result.errors[0].toStdString();
        EXPECT_FALSE(result.report.has_value()) << "no half-written report";
    }
}

} // namespace
} // namespace Tavrin::Ai
