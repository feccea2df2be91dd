/*
 * Builds a chat transcript from nothing but a count, with each entry's position choosing its kind
 * and numbering most of the texts, so equal counts give equal transcripts.
 */
#pragma once

// A transcript of `count` entries of every kind, as a long working session leaves it: prompts,
// activity lines, accepted edit cards with 30-line diffs, commands, notices and Markdown replies.

#include "features/agent/chat_entry.h"

#include <QList>
#include <QString>

namespace Tavrin::Agent {

// The kinds repeat in a cycle of six: a `count` of 8 gives two prompts, two activity lines and one
// of each other kind. Zero or less gives an empty list.
inline QList<ChatEntry> mixedEntries(int count)
{
    const QString paragraph =
        QStringLiteral("Ajustei o **componente** e rodei os testes; veja `src/app.ts`. ")
            .repeated(6);
    QList<DiffLine> diff;
    for (int i = 1; i <= 30; ++i)
        diff.append(DiffLine{i % 3 ? DiffOp::same : DiffOp::added,
                             QStringLiteral("    const linha%1 = valor(%1);").arg(i), i, i});
    QList<ChatEntry> entries;
    for (int i = 0; i < count; ++i) {
        switch (i % 6) {
        case 0:
            entries.append(UserEntry{QStringLiteral("pedido %1: ajuste o layout").arg(i)});
            break;
        case 1:
            entries.append(ActivityEntry{ToolKind::read, QStringLiteral("src/a%1.ts").arg(i)});
            break;
        case 2:
            entries.append(EditEntry{QStringLiteral("e%1").arg(i),
                                     QStringLiteral("src/a%1.ts").arg(i), false, diff,
                                     ApprovalStatus::accepted});
            break;
        case 3:
            entries.append(CommandEntry{QStringLiteral("c%1").arg(i), QStringLiteral("npm test"),
                                        ApprovalStatus::accepted});
            break;
        case 4:
            entries.append(NoticeEntry{NoticeKind::retry});
            break;
        default:
            entries.append(
                AssistantEntry{paragraph + QStringLiteral("\n\n```ts\nconst x = %1;\n```").arg(i)});
        }
    }
    return entries;
}

} // namespace Tavrin::Agent
