#pragma once

// Bounds a tool answer to a character budget. A long answer is mostly a build or test log, so
// the digest keeps what a developer looks for in one: how much was cut, the first error with a
// little context, and as many of the last lines as fit. Lengths count UTF-16 code units.

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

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

// Takes an output piece by piece and holds only what trimOutput could show of it: the whole
// output while it is short, otherwise the lines around the first error, the last lines and
// the counts of everything else. A chatty command thus costs memory in proportion to the
// limit, not to what it writes, and its answer is the same as trimming the whole output.
class OutputKeeper
{
public:
    explicit OutputKeeper(qsizetype limit);
    OutputKeeper(OutputKeeper&&) noexcept;
    OutputKeeper& operator=(OutputKeeper&&) noexcept;
    ~OutputKeeper();

    void append(QStringView text);

    // trimOutput(headLine + "\n" + body, limit), where body is the output with white space
    // trimmed from both ends, or `whenBlank` when that leaves nothing. `headLine` holds no "\n".
    QString trimmedAnswer(const QString& headLine, const QString& whenBlank) const;

    // The output with white space trimmed from both ends, while that has at most `limit`
    // characters.
    std::optional<QString> text() const;

    // Characters held in memory.
    qsizetype heldCharacters() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace Tavrin::Agent
