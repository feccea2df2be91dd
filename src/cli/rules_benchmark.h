#pragma once

// Measures what the agent's short-answer rules change: five fixed questions sent to the cheap
// model once with a plain prompt and once with the agent's prompt, compared in a Markdown table.

#include "features/ai/ai_provider.h"
#include "features/ai/chat_types.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace Tavrin::Ai {

struct BenchmarkRow
{
    QString task;
    Usage withoutRules;
    Usage withRules;
};

const QStringList& benchmarkTasks();

// Ten requests, strictly one after the other. Throws the provider's failures.
QCoro::Task<QList<BenchmarkRow>> runRulesBenchmark(const AiProvider& provider,
                                                   QString baselinePrompt, QString modelId,
                                                   QString agentPrompt);

QString benchmarkReport(const QList<BenchmarkRow>& rows, const QString& modelId,
                        const QDateTime& time);

} // namespace Tavrin::Ai
