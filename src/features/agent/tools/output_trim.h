#pragma once

// Bounds a tool answer to a character budget. A long answer is mostly a build or test log, so
// the digest keeps what a developer looks for in one: how much was cut, the first error with a
// little context, and as many of the last lines as fit. Lengths count UTF-16 code units.

#include <QList>
#include <QString>
#include <QStringView>

namespace Tavrin::Agent {

// The text itself when it has at most `limit` characters, otherwise the digest.
QString trimOutput(const QString& text, qsizetype limit);

// Whether the line reads like an error message ("error" and "erro" only as whole words).
bool _looksLikeError(QStringView line);

// As many leading lines (each clipped) as fit in `limit` characters, one "\n" after each,
// with trailing white space removed.
QString _fit(const QList<QStringView>& lines, qsizetype limit);

// The line, cut to 400 characters followed by "…" when it is longer.
QString _clip(QStringView line);

} // namespace Tavrin::Agent
