/*
 * Splits a reply into prose and code by walking from fence to fence and switching mode at each
 * one. replyPieces passes the text between fences to addProse, which may yield several blocks or
 * none, or to codePiece, which yields exactly one. The helpers work on views into the reply and
 * copy text only into finished pieces.
 */
#include "features/agent/reply_pieces.h"

namespace Tavrin::Agent {

namespace {

void addProse(QList<ReplyPiece>& pieces, QStringView prose)
{
    while (!prose.isEmpty()) {
        qsizetype cut = prose.size();
        if (prose.size() > proseBlockChars) {
            // Best at a blank line, else at a line end, else between words, else anywhere.
            const QStringView head = prose.first(proseBlockChars);
            cut = head.lastIndexOf(u"\n\n");
            // A break at index 0 is refused too: it would cut nothing off and the loop would never
            // end.
            if (cut <= 0)
                cut = head.lastIndexOf(u'\n');
            if (cut <= 0)
                cut = head.lastIndexOf(u' ');
            if (cut <= 0)
                cut = proseBlockChars;
        }
        const QStringView block = prose.first(cut).trimmed();
        if (!block.isEmpty())
            pieces.append(ReplyPiece{false, block.toString()});
        prose = prose.sliced(cut);
    }
}

ReplyPiece codePiece(QStringView piece)
{
    const qsizetype lineEnd = piece.indexOf(u'\n');
    // Without a line end the language line cannot be told from code yet, so the whole piece is
    // shown as code.
    if (lineEnd < 0)
        return ReplyPiece{true, piece.toString(), {}};
    const QStringView info = piece.first(lineEnd).trimmed();
    qsizetype word = 0;
    while (word < info.size() && !info[word].isSpace())
        ++word;
    QStringView code = piece.sliced(lineEnd + 1);
    qsizetype end = code.size();
    while (end > 0 && code[end - 1].isSpace())
        --end;
    return ReplyPiece{true, code.first(end).toString(), info.first(word).toString()};
}

} // namespace

QList<ReplyPiece> replyPieces(const QString& reply)
{
    QList<ReplyPiece> pieces;
    if (reply.trimmed().isEmpty())
        return pieces;
    const QStringView text(reply);
    qsizetype start = 0;
    bool code = false;
    while (true) {
        const qsizetype fence = text.indexOf(u"```", start);
        const QStringView piece = text.sliced(start, (fence < 0 ? text.size() : fence) - start);
        if (code)
            pieces.append(codePiece(piece));
        else
            addProse(pieces, piece);
        if (fence < 0)
            break;
        // Exactly three backticks are skipped, so a fourth one becomes the first character of the
        // next piece.
        start = fence + 3;
        code = !code;
    }
    return pieces;
}

} // namespace Tavrin::Agent
