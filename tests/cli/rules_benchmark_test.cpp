#include "cli/rules_benchmark.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Ai {
namespace {

TEST(BenchmarkReport, WritesTheComparisonTable)
{
    const QStringList& tasks = benchmarkTasks();
    ASSERT_EQ(tasks.size(), 5);
    QList<BenchmarkRow> rows;
    rows << BenchmarkRow{tasks[0], {100, 400, 0, 0.00123, "USD"}, {300, 260, 0, 0.000987654, "USD"}};
    rows << BenchmarkRow{tasks[1], {}, {10, 5, 0, 0.5, "USD"}};
    rows << BenchmarkRow{QStringLiteral("a | b"), {1, 3, 0, 0, "USD"}, {1, 2, 0, 0, "USD"}};
    const QString report =
        benchmarkReport(rows, "google/x", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 59)));
    EXPECT_EQ(report,
              QStringLiteral(
                  "# Medição: regras de resposta curta\n"
                  "\n"
                  "Modelo: `google/x` · data: 2026-03-04T05:06 · temperatura 0 · 1 rodada por tarefa.\n"
                  "\n"
                  "| # | Tarefa | Tokens entrada (sem → com) | Tokens saída (sem → com) | Custo (sem → com) |\n"
                  "|---|---|---|---|---|\n"
                  "| 1 | Explique o que é uma Promise em JavaScript. | 100 → 300 | 400 → 260 (-35%) | US$ 0.00123 → US$ 0.00099 |\n"
                  "| 2 | Meu código Python dá 'IndexError: list index out… | 0 → 10 | 0 → 5 (—) | US$ 0.00000 → US$ 0.50000 |\n"
                  "| 3 | a / b | 1 → 1 | 3 → 2 (-33%) | US$ 0.00000 → US$ 0.00000 |\n"
                  "| | **Total** | 101 → 311 | 403 → 267 (-34%) | US$ 0.00123 → US$ 0.50099 (40631%) |\n"
                  "\n"
                  "O prompt com regras é maior (mais tokens de entrada em cada chamada), mas as "
                  "respostas ficam mais curtas. Com o cache de prompt ligado no uso real, a entrada "
                  "repetida custa ~10% do preço, então a economia na saída pesa mais.\n"));
}

TEST(BenchmarkReport, ZeroCostWithoutRulesShowsADash)
{
    const QList<BenchmarkRow> rows{BenchmarkRow{"t", {1, 10, 0, 0, "USD"}, {1, 15, 0, 0.1, "USD"}}};
    const QString report = benchmarkReport(rows, "m", QDateTime::currentDateTime());
    EXPECT_TRUE(report.contains("| 1 | t | 1 → 1 | 10 → 15 (50%) | US$ 0.00000 → US$ 0.10000 |\n"));
    EXPECT_TRUE(report.contains("| | **Total** | 1 → 1 | 10 → 15 (50%) | US$ 0.00000 → US$ 0.10000 (—) |\n"));
}

} // namespace
} // namespace Tavrin::Ai
