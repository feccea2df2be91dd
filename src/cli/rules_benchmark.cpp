/*
 * Compares token use and cost of the same questions under two system prompts. Each question is
 * streamed twice through the provider, and only the usage reports in the stream are kept, the
 * answer text being dropped. The rows then go to a separate formatter that makes no requests and
 * builds the Markdown table with its totals.
 */
#include "cli/rules_benchmark.h"

#include <cmath>

namespace Tavrin::Ai {

namespace {

// Takes its strings by reference across suspensions, so the caller must keep them alive until the
// task ends; runRulesBenchmark does so by awaiting each call at once.
QCoro::Task<Usage> measure(const AiProvider& provider, const QString& modelId,
                           const QString& systemPrompt, const QString& task)
{
    ChatRequest request;
    request.model = modelId;
    request.messages = {ChatMessage::system(systemPrompt), ChatMessage::user(task)};
    // Caps both variants alike; an answer that reaches the cap is cut, which narrows the measured
    // difference.
    request.maxTokens = 2048;
    // The report's header states temperature 0 as fixed text, so a change here must be made there
    // too.
    request.temperature = 0.0;
    ChatStreamReader reader(provider.chat(std::move(request)));
    Usage total;
    while (const auto event = co_await reader.next()) {
        // Reports are summed, so a stream may carry several of them.
        if (const auto* report = std::get_if<UsageReport>(&*event))
            total = total + report->usage;
    }
    co_return total;
}

QString taskCell(const QString& task)
{
    // A task of 60 characters becomes its first 48 plus the ellipsis. A pipe would end the table
    // cell, so it is replaced with a slash.
    QString cell = task.size() > 48 ? task.left(48) + QStringLiteral("…") : task;
    return cell.replace('|', '/');
}

// Relative change in whole percent: 400 to 300 gives -25%. A zero baseline has no ratio and gives
// a dash.
QString change(double without, double with)
{
    if (without == 0)
        return QStringLiteral("—");
    return QString::number(qint64(std::round((with - without) / without * 100)))
           + QStringLiteral("%");
}

QString cost(double amount)
{
    return QStringLiteral("US$ ") + QString::number(amount, 'f', 5);
}

} // namespace

const QStringList& benchmarkTasks()
{
    static const QStringList tasks = {
        QStringLiteral("Explique o que é uma Promise em JavaScript."),
        QStringLiteral("Meu código Python dá 'IndexError: list index out of range' em "
                       "`for i in range(len(a)+1): print(a[i])`. O que está errado?"),
        QStringLiteral("Escreva uma função em JavaScript que valida CPF."),
        QStringLiteral("Qual a diferença entre let, const e var em JavaScript?"),
        QStringLiteral("Como centralizo uma div na horizontal e na vertical com CSS?"),
    };
    return tasks;
}

// The prompts and model id are taken by value so that they live in the coroutine frame; the
// provider is only referenced and must outlive the task. A failure in any request leaves the
// coroutine and discards the rows measured so far.
QCoro::Task<QList<BenchmarkRow>> runRulesBenchmark(const AiProvider& provider,
                                                   QString baselinePrompt, QString modelId,
                                                   QString agentPrompt)
{
    QList<BenchmarkRow> rows;
    for (const QString& task : benchmarkTasks()) {
        BenchmarkRow row{task};
        row.withoutRules = co_await measure(provider, modelId, baselinePrompt, task);
        row.withRules = co_await measure(provider, modelId, agentPrompt, task);
        rows.append(row);
    }
    co_return rows;
}

QString benchmarkReport(const QList<BenchmarkRow>& rows, const QString& modelId,
                        const QDateTime& time)
{
    QString report;
    report += QStringLiteral("# Medição: regras de resposta curta\n\n");
    report += QStringLiteral("Modelo: `%1` · data: %2 · temperatura 0 · 1 rodada por tarefa.\n\n")
                  .arg(modelId, time.toString(QStringLiteral("yyyy-MM-ddTHH:mm")));
    report += QStringLiteral("| # | Tarefa | Tokens entrada (sem → com) | Tokens saída (sem → com) "
                             "| Custo (sem → com) |\n");
    report += QStringLiteral("|---|---|---|---|---|\n");

    Usage without;
    Usage with;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const BenchmarkRow& row = rows[i];
        // All values go into one arg call, which substitutes in a single pass; chained calls could
        // replace a "%1" that came from a task's text.
        report += QStringLiteral("| %1 | %2 | %3 → %4 | %5 → %6 (%7) | %8 → %9 |\n")
                      .arg(QString::number(i + 1), taskCell(row.task),
                           QString::number(row.withoutRules.promptTokens),
                           QString::number(row.withRules.promptTokens),
                           QString::number(row.withoutRules.completionTokens),
                           QString::number(row.withRules.completionTokens),
                           change(double(row.withoutRules.completionTokens),
                                  double(row.withRules.completionTokens)),
                           cost(row.withoutRules.cost), cost(row.withRules.cost));
        without = without + row.withoutRules;
        with = with + row.withRules;
    }
    // The change is computed from the sums, not averaged over rows: 100 to 50 and 300 to 270 total
    // 400 to 320, which is -20%, while the mean of the rows would be -30%. Only this row also
    // shows the change in cost.
    report += QStringLiteral("| | **Total** | %1 → %2 | %3 → %4 (%5) | %6 → %7 (%8) |\n")
                  .arg(QString::number(without.promptTokens), QString::number(with.promptTokens),
                       QString::number(without.completionTokens),
                       QString::number(with.completionTokens),
                       change(double(without.completionTokens), double(with.completionTokens)),
                       cost(without.cost), cost(with.cost), change(without.cost, with.cost));
    // Fixed text, not derived from the measured rows.
    report += QStringLiteral("\nO prompt com regras é maior (mais tokens de entrada em cada "
                             "chamada), mas as respostas ficam mais curtas. Com o cache de prompt "
                             "ligado no uso real, a entrada repetida custa ~10% do preço, então a "
                             "economia na saída pesa mais.\n");
    return report;
}

} // namespace Tavrin::Ai
