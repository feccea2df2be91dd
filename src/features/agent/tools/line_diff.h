#pragma once

// Line-by-line comparison of a file before and after a proposed change, as the approval card
// shows it: the changed lines with up to three unchanged lines of context around each change.
// The lines are saved with the transcript, so their JSON form is a persisted format.

#include "features/ai/chat_types.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace Tavrin::Agent {

// The JSON form stores the position in this order.
enum class DiffOp { same, added, removed };

struct DiffLine
{
    DiffOp op = DiffOp::same;
    QString text;                  // without its line terminator
    std::optional<qint64> oldLine; // 1-based; present for same and removed
    std::optional<qint64> newLine; // 1-based; present for same and added

    // {"o": op, "t": text, "a": oldLine, "b": newLine}; "a" and "b" only when present.
    Ai::OrderedJson toJson() const;
    // Throws Ai::FormatException for any other shape.
    static DiffLine fromJson(const Ai::Json& json);
    static DiffLine fromJson(const Ai::OrderedJson& json);

    bool operator==(const DiffLine&) const = default;
};

// Both texts use "\n" as their only line separator. Equal texts give an empty list.
QList<DiffLine> lineDiff(const QString& oldText, const QString& newText);

// The differing block old[start, oldEnd) against new[start, newEnd), aligned on their longest
// common subsequence: by a table while the sides multiply to at most 4,000,000 lines, above that
// by Myers' linear-space comparison after setting aside the lines found on one side only.
QList<DiffLine> _middle(const QList<QStringView>& oldLines, const QList<QStringView>& newLines,
                        qsizetype start, qsizetype oldEnd, qsizetype newEnd);

} // namespace Tavrin::Agent
