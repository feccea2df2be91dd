// Runs the built program in each report mode against the fake OpenRouter, with the key kept
// in a real Secret Service (the test runs inside with_keyring.sh).

#include "core/wait_for.h"
#include "features/ai/model_config.h"
#include "support/fake_openrouter.h"
#include "support/qt_printers.h"
#include "support/test_certificate.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <qcoro/qcoroprocess.h>

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

using Testing::FakeOpenRouter;
using Testing::FakeReply;
using Testing::Scheme;
namespace sse = Testing::sse;

// Stored through the keystore tool, then searched for in the standard error and report of every
// run made by `tavrin()`, so a leak in any mode fails the test.
const QString secretKey = QStringLiteral("sk-or-v1-e2e-0123456789abcdef");

struct ProcessRun
{
    int exitCode = -1;
    QByteArray standardError;
    // Stays empty when no path was given or the file can't be opened, which keeps a missing report
    // distinct from an empty one.
    std::optional<QByteArray> report;
};

// The parameters are taken by value so that they live in the coroutine frame and stay valid across
// the `co_await`, whatever becomes of the caller's objects.
QCoro::Task<ProcessRun> runProcess(QString program, QStringList arguments, QString reportPath,
                            QString openRouterUrl)
{
    QProcess process;
    // The child inherits the test's environment, which is how it reaches the same keyring session;
    // the two inserted values point it at the fake server and its certificate.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TAVRIN_OPENROUTER_URL", openRouterUrl);
    environment.insert("TAVRIN_EXTRA_CA_CERTS", Testing::testCertificatePath());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Suspends instead of blocking the thread: the fake server lives in this process and needs its
    // event loop to answer the child. Waits at most 60 seconds.
    co_await qCoro(process).waitForFinished(60'000);
    ProcessRun run;
    // A crash becomes -2, which can't be confused with the codes 0, 1 and 2 that the tests expect.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.standardError = process.readAllStandardError();
    QFile file(reportPath);
    if (!reportPath.isEmpty() && file.open(QIODevice::ReadOnly))
        run.report = file.readAll();
    co_return run;
}

// Every run over plain HTTP and over TLS.
class ReportModesEndToEnd : public testing::TestWithParam<Scheme>
{
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, so its writes and deletes never reach
        // the developer's own keyring.
        if (qEnvironmentVariableIsEmpty("TAVRIN_PRIVATE_KEYRING"))
            GTEST_SKIP() << "needs the private keyring of with_keyring.sh";
    }

    int keystore(const QStringList& arguments)
    {
        return Tavrin::waitForTask(runProcess(TAVRIN_KEYSTORE_TOOL, arguments, {}, server.baseUrl())).exitCode;
    }

    ProcessRun tavrin(const QStringList& arguments)
    {
        // Runs within a test share one path. Without this, a run that wrote nothing would return
        // the report of the run before it.
        QFile::remove(reportPath());
        ProcessRun run = Tavrin::waitForTask(runProcess(TAVRIN_CODE_BINARY, arguments, reportPath(), server.baseUrl()));
        // Non-fatal checks, because the fatal ASSERT macros can't be used in a function that
        // returns a value.
        EXPECT_FALSE(run.standardError.contains(secretKey.toUtf8()));
        if (run.report) {
            EXPECT_FALSE(run.report->contains(secretKey.toUtf8()));
        }
        return run;
    }

    // The accented name also checks that a non-ASCII path survives the command line and the file
    // creation.
    QString reportPath() const { return folder.filePath("relatório.txt"); }

    QTemporaryDir folder;
    FakeOpenRouter server{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Schemes, ReportModesEndToEnd, testing::Values(Scheme::http, Scheme::https),
                         [](const testing::TestParamInfo<Scheme>& info) {
                             return std::string(info.param == Scheme::https ? "https" : "http");
                         });

TEST_P(ReportModesEndToEnd, WithoutAStoredKeyEveryModeEndsWithCodeTwoAndSendsNothing)
{
    ASSERT_EQ(keystore({"delete"}), 0);
    for (const char* option : {"--testar-modelos=", "--ver-conta=", "--medir-regras="}) {
        const ProcessRun run = tavrin({QString::fromLatin1(option) + reportPath()});
        EXPECT_EQ(run.exitCode, 2) << option;
        // Comparing the optional directly also fails when no report was written.
        EXPECT_EQ(run.report, "Nenhuma conta de IA conectada.\n") << option;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_P(ReportModesEndToEnd, ReportModesWriteTheirFilesWithTheStoredKey)
{
    ASSERT_EQ(keystore({"write", secretKey}), 0);
    const Ai::ModelConfig& catalogue = Ai::modelConfig();

    // Model probe: balance from the key's own limit, one answer per catalogue model.
    server.enqueue("GET", "/api/v1/key",
                   FakeReply::status(200, R"({"data":{"limit_remaining":4.25,"usage":0.75}})"));
    server.enqueue("GET", "/api/v1/credits", FakeReply::error(403, "Only management keys can fetch credits"));
    // The order matters: replies are queued and report lines expected in this sequence, which is
    // triage, the three tiers, the free models, then the command-line extra. Repeated ids are
    // kept, so each entry counts as one request and one line.
    QStringList models{catalogue.triageModel().id};
    for (auto tier : {Ai::ModelTier::barato, Ai::ModelTier::medio, Ai::ModelTier::forte})
        models << catalogue[tier].id;
    for (const Ai::ModelInfo& model : catalogue.free)
        models << model.id;
    models << "extra/model";
    QByteArray expected = "saldo: keyLimit restante=4.25 usado=0.75\n";
    for (qsizetype i = 0; i < models.size(); ++i) {
        // One refused model, the cheap tier, shows that the probe records the error, goes on to
        // the rest and still exits with 0.
        if (i == 1) {
            server.enqueue("POST", "/api/v1/chat/completions", FakeReply::error(404, "No endpoints found"));
            expected += "ERRO  " + models[i].toUtf8() + ": AiHttpException: No endpoints found\n";
        } else {
            // The pieces " o" and "i\n" must come out as "oi": joined, with the outer whitespace
            // trimmed.
            const QByteArray stream = sse::keepAlive() + sse::answer({" o", "i\n"});
            server.enqueue("POST", "/api/v1/chat/completions",
                           FakeReply::stream().sendSplit(stream, {7, 30, 31, 90}));
            expected += "OK    " + models[i].toUtf8() + ": oi\n";
        }
    }
    ProcessRun run = tavrin({"--testar-modelos=" + reportPath(), "extra/model"});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(run.report, expected);
    const auto probeRequests = server.requests();
    // Two account requests come before one chat request per model, so index 2 below is the first
    // chat request. Fatal, because that index needs the entries to exist.
    ASSERT_EQ(probeRequests.size(), 2 + models.size());
    EXPECT_EQ(probeRequests[2].header("Authorization"), "Bearer " + secretKey.toUtf8());

    // Account dump: both raw answers, whatever their status.
    server.enqueue("GET", "/api/v1/credits", FakeReply::error(403, "Only management keys can fetch credits"));
    server.enqueue("GET", "/api/v1/key", FakeReply::status(401, R"({"error":{"code":401,"message":"User not found."}})"));
    // With both options given, the account dump is the mode that runs. Refused answers are still
    // its normal output, hence exit code 0.
    run = tavrin({"--ver-conta=" + reportPath(), "--testar-modelos=ignored.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(run.report,
              "/credits HTTP 403: {\"error\":{\"code\":403,\"message\":\"Only management keys can fetch credits\"}}\n"
              "/key HTTP 401: {\"error\":{\"code\":401,\"message\":\"User not found.\"}}\n");

    // Rules benchmark: ten measured requests to the cheap model.
    server.enqueue("POST", "/api/v1/chat/completions",
                   FakeReply::stream().send(sse::text("curto")).send(sse::usage(1000, 300, 0.0012)).send(sse::done()));
    // The heading carries the time to the minute. Taking it before and after the run allows for a
    // minute that turns in between, so either value is accepted.
    const QString before = QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm");
    run = tavrin({"--medir-regras=" + reportPath()});
    const QString after = QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm");
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    ASSERT_TRUE(run.report.has_value());
    const QString report = QString::fromUtf8(*run.report);
    const QString heading = "# Medição: regras de resposta curta\n\nModelo: `"
                            + catalogue[Ai::ModelTier::barato].id + "` · data: %1"
                            + " · temperatura 0 · 1 rodada por tarefa.\n\n";
    EXPECT_TRUE(report.startsWith(heading.arg(before)) || report.startsWith(heading.arg(after)));
    EXPECT_TRUE(report.contains(
        "| 1 | Explique o que é uma Promise em JavaScript. | 1000 → 1000 | 300 → 300 (0%) | "
        "US$ 0.00120 → US$ 0.00120 |\n"));
    // Five tasks, each measured twice: 5 × 1000 tokens in, 5 × 300 out and 5 × 0.0012 = 0.006
    // dollars on both sides, so the saving is 0%.
    EXPECT_TRUE(report.contains(
        "| | **Total** | 5000 → 5000 | 1500 → 1500 (0%) | US$ 0.00600 → US$ 0.00600 (0%) |\n"));
    EXPECT_TRUE(report.endsWith("economia na saída pesa mais.\n"));
    // The heading accounts for four line breaks and the five task rows plus the total for six,
    // leaving four for the rest; an extra or missing row changes the count.
    EXPECT_EQ(report.count('\n'), 14);

    // A provider failure ends the benchmark with code 1 and only the failure in the report.
    server.enqueue("POST", "/api/v1/chat/completions",
                   FakeReply::stream().send(sse::text("meio")).send(sse::error(429, "Rate limit exceeded")));
    run = tavrin({"--medir-regras=" + reportPath()});
    EXPECT_EQ(run.exitCode, 1);
    // The text "meio" arrived before the error in the same stream, and must not show up in the
    // report.
    EXPECT_EQ(run.report, "Falhou: AiRateLimitException: Rate limit exceeded\n");

    ASSERT_EQ(keystore({"delete"}), 0);
}

TEST_P(ReportModesEndToEnd, AStreamCutShortEndsTheBenchmarkAsANetworkFailure)
{
    ASSERT_EQ(keystore({"write", secretKey}), 0);
    // Each case ends the connection differently after some text has arrived. In the first, the
    // chunk header announces hexadecimal 40, or 64 bytes, but only the 7 bytes of `data: {`
    // follow.
    const struct
    {
        const char* label;
        FakeReply reply;
    } cases[] = {
        {"closed in the middle of a chunk",
         FakeReply::stream().send(sse::text("meio")).sendRaw("40\r\ndata: {").drop()},
        {"closed before the last chunk", FakeReply::stream().send(sse::text("meio")).pause(20).drop()},
        {"closed before the Content-Length",
         FakeReply::status(200, sse::text("meio"), "text/event-stream").drop().send(sse::done())},
        {"reset", FakeReply::stream().send(sse::text("meio")).pause(20).reset()},
    };
    for (const auto& [label, reply] : cases) {
        server.enqueue("POST", "/api/v1/chat/completions", reply);
        const ProcessRun run = tavrin({"--medir-regras=" + reportPath()});
        // The exit code is the same as for a provider failure; the exception name in the report
        // tells the two apart.
        EXPECT_EQ(run.exitCode, 1) << label << ": " << run.standardError.toStdString();
        ASSERT_TRUE(run.report.has_value()) << label;
        // Only the prefix is compared, leaving the wording of the network error free to differ
        // between cases and schemes.
        EXPECT_TRUE(run.report->startsWith("Falhou: AiNetworkException: ")) << label << ": "
                                                                            << run.report->toStdString();
    }
    ASSERT_EQ(keystore({"delete"}), 0);
}

} // namespace
} // namespace Tavrin
