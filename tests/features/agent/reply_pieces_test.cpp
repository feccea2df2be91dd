/*
 * Checks how a reply is split at triple backticks into prose and code pieces, also while the reply
 * is still arriving and its last fence is open. Prose is trimmed, and dropped when blank; long
 * prose is cut into pieces of at most proseBlockChars. The cut tests put the pieces together again
 * to show that no text went missing.
 */
#include "features/agent/reply_pieces.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

TEST(ReplyPieces, SplitsAtFencesIntoProseAndCode)
{
    struct Case
    {
        const char* name;
        QString reply;
        QList<ReplyPiece> pieces;
    };
    // A tag needs a line feed after it: py counts as the tag when a new line follows, but as code
    // when the text ends there, and x = 1 closed on the same line is code too. Six backticks close
    // one fence and open the next.
    const Case cases[] = {
        {"empty", "", {}},
        {"blank", " \n\t ", {}},
        {"prose only, trimmed", "  Olá!\n", {{false, "Olá!"}}},
        {"closed fence with a language tag",
         "Veja:\n```js\nconst a = 1;\nconst b = 2;\n```\n",
         {{false, "Veja:"}, {true, "const a = 1;\nconst b = 2;", "js"}}},
        {"the tag is the info string's first word",
         "```python title=\"a.py\"\nprint()\n```",
         {{true, "print()", "python"}}},
        {"unclosed fence while streaming",
         "Código:\n```py\nprint(1)\npri",
         {{false, "Código:"}, {true, "print(1)\npri", "py"}}},
        {"a fence just opened shows its tag as code",
         "Código:\n```py",
         {{false, "Código:"}, {true, "py"}}},
        {"code without a line feed stays whole",
         "a ```x = 1``` b",
         {{false, "a"}, {true, "x = 1"}, {false, "b"}}},
        {"empty prose between fences is dropped",
         "```\na\n``````\nb\n```",
         {{true, "a"}, {true, "b"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replyPieces(c.reply), c.pieces) << c.name;
}

TEST(ReplyPieces, CutsLongProseIntoBlocksWithoutLosingText)
{
    // 100 words of 8 characters less the trimmed space make 799, so 40 paragraphs with blank lines
    // between them come to 32038.
    const QString paragraph = QStringLiteral("palavra ").repeated(100).trimmed();
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs.append(paragraph);
    const QList<ReplyPiece> pieces = replyPieces(paragraphs.join("\n\n"));
    ASSERT_GT(pieces.size(), 1);
    QStringList joined;
    for (const ReplyPiece& piece : pieces) {
        EXPECT_FALSE(piece.code);
        EXPECT_LE(piece.text.size(), proseBlockChars);
        joined.append(piece.text);
    }
    // Exact equality holds only if each cut falls on a blank line and removes just that separator.
    EXPECT_EQ(joined.join("\n\n"), paragraphs.join("\n\n"));

    // Without blank lines: at line ends, then between words, then anywhere; nothing is lost.
    const QString lines = QStringLiteral("uma linha\n").repeated(2000).trimmed();
    const QString words = QStringLiteral("palavra ").repeated(2000).trimmed();
    const QString word = QString(20000, QLatin1Char('x'));
    for (const QString& text : {lines, words, word}) {
        QString rebuilt;
        for (const ReplyPiece& piece : replyPieces(text)) {
            EXPECT_LE(piece.text.size(), proseBlockChars);
            rebuilt += piece.text;
        }
        // A cut may use up the line feed or space it falls on, so both are left out of the
        // comparison.
        rebuilt.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
        EXPECT_EQ(rebuilt, QString(text).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')));
    }
}

} // namespace
} // namespace Tavrin::Agent
