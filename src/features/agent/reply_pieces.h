#pragma once

// How a reply is laid out in the chat: split at every run of three backticks into prose and
// code, left to right, so a reply still streaming with an unclosed fence shows its tail as code
// at once. Long prose is cut further into blocks, so a streaming reply re-renders only a small
// last block.

#include <QList>
#include <QString>

namespace Tavrin::Agent {

struct ReplyPiece
{
    bool code = false;
    // Prose: trimmed, never empty. Code: without the fence's language line and trailing
    // white space.
    QString text;
    // Code: the first word of the fence's info string ("py" for "```py title=x"), as written;
    // empty without one, or while the fence's first line is still arriving.
    QString language;

    bool operator==(const ReplyPiece&) const = default;
};

// Prose longer than this is cut: at the last blank line before it where there is one, else at
// the last line end, else between words, else at the limit itself.
inline constexpr qsizetype proseBlockChars = 6000;

QList<ReplyPiece> replyPieces(const QString& reply);

} // namespace Tavrin::Agent
