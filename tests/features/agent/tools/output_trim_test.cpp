/*
 * Checks how long command output is cut to a character limit while keeping what a reader needs: a
 * header with the original size, the lines around the first error, and the last lines that fit.
 * The first tests give trimOutput a whole text and recompute its budget by hand, and a few check
 * its helpers alone. OutputKeeper takes the same output in pieces, through append and then
 * trimmedAnswer, so its tests use trimOutput on the whole text as the reference and also bound how
 * much it holds.
 */
#include "features/agent/tools/output_trim.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace Tavrin::Agent {
namespace {

const QString errorMarker = QStringLiteral("--- primeiro erro ---");
const QString tailMarker = QStringLiteral("--- últimas linhas ---");

QStringList logLines(int count)
{
    QStringList lines;
    // Zero padding keeps each line at 14 characters, which the size calculations below depend on.
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("passo %1 ok").arg(i, 5, 10, QLatin1Char('0'));
    return lines;
}

QString header(qsizetype lines, qsizetype chars)
{
    // The empty piece after a final newline counts as a line, and the characters are those of the
    // uncut text, carriage returns included.
    return QStringLiteral("[saída cortada: %1 linhas, %2 caracteres]").arg(lines).arg(chars);
}

TEST(OutputTrim, KeepsTextUpToTheLimit)
{
    const QString text(100, u'x');
    EXPECT_EQ(trimOutput(text, 100), text);
    EXPECT_TRUE(trimOutput(text + u'x', 100).startsWith(header(1, 101)));
}

TEST(OutputTrim, LogWithoutErrorsKeepsTheLastLinesThatFit)
{
    const QStringList lines = logLines(10000);
    const QString text = lines.join(u'\n');
    const qsizetype limit = 8000;
    const QStringList parts = trimOutput(text, limit).split(u'\n');

    ASSERT_GE(parts.size(), 3);
    EXPECT_EQ(parts[0], header(10000, text.size()));
    EXPECT_EQ(parts[1], tailMarker);
    const QStringList tail = parts.mid(2);
    EXPECT_EQ(tail, lines.mid(lines.size() - tail.size()));
    // Each kept line costs its length plus one; one more line would not have fitted.
    const qsizetype budget = limit - parts[0].size() - 40;
    const qsizetype lineCost = lines[0].size() + 1;
    EXPECT_EQ(tail.size(), budget / lineCost);
}

TEST(OutputTrim, ShowsTheFirstErrorAndOnlyLaterLinesInTheTail)
{
    // The error is at index 2: its block is lines 0 to 8. Line 11 is long, so the text is long
    // while the clipped tail still has room to reach back into the block, which it may not.
    QStringList lines = logLines(12);
    lines[2] = QStringLiteral("src/a.c:3: error: falta ;");
    // A second error line inside the block opens no block of its own.
    lines[5] = QStringLiteral("make: *** [all] Error 1");
    lines[11] = QString(5000, u'z');
    const QString text = lines.join(u'\n');

    const QStringList parts = trimOutput(text, 2000).split(u'\n');
    // The block runs from two lines before the error to six after it, so the tail may start at
    // index 9 at the earliest.
    const QStringList expected =
        QStringList{header(12, text.size()), errorMarker} + lines.mid(0, 9) +
        QStringList{tailMarker, lines[9], lines[10], QString(400, u'z') + QChar(0x2026)};
    EXPECT_EQ(parts, expected);
}

TEST(OutputTrim, ErrorOnTheLastLineLeavesAnEmptyTail)
{
    QStringList lines = logLines(3000);
    lines.last() = QStringLiteral("FATAL: out of memory");
    const QString text = lines.join(u'\n');

    // The block stops at the end of the text, so it has three lines and none is left for the tail.
    // The answer then ends at the marker, without a line break.
    const QStringList parts = trimOutput(text, 8000).split(u'\n');
    EXPECT_EQ(parts, (QStringList{header(3000, text.size()), errorMarker, lines[2997], lines[2998],
                                  lines[2999], tailMarker}));
}

TEST(OutputTrim, ErrorBlockGetsHalfTheBudget)
{
    // Nine lines of 100 characters around the error cannot all fit in half the budget.
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QString(99, QChar(u'a' + i % 26)) + u'.';
    lines[10] = QString(90, u'e') + QStringLiteral(" failed ..");
    const QString text = lines.join(u'\n');
    const qsizetype limit = 1000;

    const QStringList parts = trimOutput(text, limit).split(u'\n');
    // The text has 4039 characters and its header 43, so the budget is 1000 - 43 - 40 = 917. Half
    // of it, 458, holds four lines at 101 each: indexes 8 to 11, with the error at 10.
    const qsizetype budget = limit - header(40, text.size()).size() - 40;
    const qsizetype blockLines = (budget / 2) / 101;
    ASSERT_EQ(parts.mid(0, 2), (QStringList{header(40, text.size()), errorMarker}));
    EXPECT_EQ(parts.mid(2, blockLines), lines.mid(8, blockLines));
    EXPECT_EQ(parts[2 + blockLines], tailMarker);
    const QStringList tail = parts.mid(3 + blockLines);
    EXPECT_EQ(tail, lines.mid(40 - tail.size()));
    // Four lines joined by three breaks take 403 characters, one less than 4 * 101, hence the + 1:
    // 917 - 403 = 514 leaves room for five tail lines.
    EXPECT_EQ(tail.size(), (budget - blockLines * 101 + 1) / 101);
}

TEST(OutputTrim, LimitBelowTheHeaderKeepsOnlyTheMarkers)
{
    QStringList lines = logLines(50);
    lines[20] = QStringLiteral("Access denied");
    // The header alone exceeds 10 characters, so there is no budget left, yet header and markers
    // are still written. An empty error block leaves an empty line; an empty tail leaves none.
    EXPECT_EQ(trimOutput(lines.join(u'\n'), 10).split(u'\n'),
              (QStringList{header(50, lines.join(u'\n').size()), errorMarker, "", tailMarker}));

    const QString clean = logLines(50).join(u'\n');
    EXPECT_EQ(trimOutput(clean, 10).split(u'\n'),
              (QStringList{header(50, clean.size()), tailMarker}));
}

TEST(OutputTrim, SplitsAtCrLfAndLf)
{
    QStringList lines = logLines(200);
    lines[100] = QStringLiteral("erro: x");
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");

    const QStringList parts = trimOutput(text, 600).split(u'\n');
    ASSERT_GE(parts.size(), 12);
    EXPECT_EQ(parts[0], header(201, text.size()));
    EXPECT_EQ(parts.mid(1, 11),
              QStringList{errorMarker} + lines.mid(98, 9) + QStringList{tailMarker});
    EXPECT_EQ(parts.last(), "");
    for (const QString& part : parts)
        EXPECT_FALSE(part.contains(u'\r')) << part.toStdString();
}

TEST(OutputTrim, RecognisesErrorLines)
{
    // Letter case is ignored. A letter or underscore joined to the word error spoils the match, as
    // in terror, errors and error_count, while Exception counts at the end of a longer name.
    const struct
    {
        const char* line;
        bool error;
    } cases[] = {
        {"error: x", true},
        {"Build ERROR", true},
        {"erro ao compilar", true},
        {"Erro: arquivo", true},
        {"3 errors found", false},
        {"terror", false},
        {"error_count=0", false},
        {"NullPointerException at Main", true},
        {"Tests FAILED", true},
        {"a build falhou", true},
        {"Traceback (most recent call last):", true},
        {"fatal: not a git repository", true},
        {"Cannot find module 'x'", true},
        {"404 Not Found", true},
        {"Permission denied", true},
        {"all good", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_looksLikeError(QString::fromUtf8(c.line)), c.error) << c.line;
}

TEST(OutputTrim, FitStopsAtTheFirstLineThatDoesNotFit)
{
    const QString text = QStringLiteral("abc\n  \nlonga demais\nx");
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    // Each line costs its length plus one: 4 for abc, 3 for the blank line and 13 for the next,
    // which passes 10. The scan stops there although x would still fit, and the blank line left at
    // the end is dropped.
    EXPECT_EQ(_fit(lines, 10), "abc");
    EXPECT_EQ(_fit(lines, 100), "abc\n  \nlonga demais\nx");
    EXPECT_EQ(_fit(lines, 3), "");
}

TEST(OutputTrim, ClipCutsLongLinesTo400Characters)
{
    EXPECT_EQ(_clip(QString(400, u'a')), QString(400, u'a'));
    EXPECT_EQ(_clip(QString(1000, u'a')), QString(400, u'a') + QChar(0x2026));
}

// The keeper's answer for a text given in pieces of `piece` characters, never splitting a
// surrogate pair (the decoder never does).
QString keptAnswer(const QString& text, qsizetype limit, qsizetype piece, const QString& head)
{
    OutputKeeper keeper(limit);
    for (qsizetype at = 0; at < text.size();) {
        qsizetype size = std::min(piece, text.size() - at);
        // A cut inside a surrogate pair is moved one character on, so the position must advance by
        // size and not by piece.
        if (at + size < text.size() && text[at + size].isLowSurrogate())
            ++size;
        keeper.append(QStringView(text).sliced(at, size));
        at += size;
    }
    return keeper.trimmedAnswer(head, QStringLiteral("(sem saída)"));
}

QString wholeAnswer(const QString& text, qsizetype limit, const QString& head)
{
    // This is the reference: the whole output is trimmed first, so white space alone becomes the
    // placeholder, and the head is the first line of the text being cut, counted and searched like
    // the others.
    const QString body = text.trimmed();
    return trimOutput(head + u'\n' + (body.isEmpty() ? QStringLiteral("(sem saída)") : body),
                      limit);
}

QString withLine(QStringList lines, qsizetype index, const QString& line)
{
    lines[index] = line;
    return lines.join(u'\n');
}

TEST(OutputKeeper, AnswersAsTrimmingTheWholeOutputDoes)
{
    const QStringList log = logLines(2000);
    const QString clean = log.join(u'\n');
    // Seven characters 5000 times make 35,000, well above the largest limit tried.
    const QString blankLines = QStringLiteral(" \n\t\r\n\u00a0\n").repeated(5000);
    QStringList longLines = log.mid(0, 300);
    // Lengths from 399 to 403 fall on both sides of the 400-character clip, and odd indexes put a
    // carriage return before the break.
    for (qsizetype i = 0; i < longLines.size(); i += 3)
        longLines[i] = QString(399 + i % 5, u'x') + (i % 2 ? QStringLiteral("\r") : QString());
    longLines[200] = QString(5000, u'z') + QStringLiteral(" fatal ") + QString(5000, u'z');
    QStringList nearMisses = log;
    for (qsizetype i = 0; i < 1500; i += 4)
        nearMisses[i] = QStringLiteral("terror errors xerror error_1 erroneous 😀%1").arg(i);
    nearMisses[1600] = QStringLiteral("😀error😀");
    const struct
    {
        const char* label;
        QString text;
    } cases[] = {
        {"short", QStringLiteral("  ok\n")},
        {"blank", QStringLiteral(" \n\t\r\n")},
        {"no error", clean + u'\n'},
        {"error on the first line", withLine(log, 0, "error: x")},
        {"error on the second line", withLine(log, 1, "error: x")},
        {"error in the middle, CRLF", withLine(log, 1000, "Error 1").replace(u'\n', "\r\n")},
        {"error words that are not", nearMisses.join(u'\n')},
        {"error at the very end", clean + QStringLiteral("\nbuild error")},
        {"error, then white space", clean + QStringLiteral("\nfatal error") + blankLines},
        {"error, then few lines and white space",
         withLine(log, 1995, "Traceback (most recent call last):") + blankLines},
        {"white space inside", clean + u'\n' + blankLines + QStringLiteral("depois\n") + clean +
                                   QStringLiteral("\nerro: fim")},
        {"error after a long white run", QStringLiteral("\n").repeated(50000) + "x\ncannot find y"},
        {"error soon after a long white run",
         "a\n" + QStringLiteral("\n").repeated(50000) + "b\n c\n \nnot found\n" + clean},
        {"white space all around",
         QStringLiteral("\u00a0\u3000\n") + clean + QStringLiteral("\u2028\u00a0 \r\n")},
        {"long lines", longLines.join(u'\n')},
        {"long lines, CRLF", longLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")},
        {"line longer than the limit before an error",
         withLine(withLine(log, 999, QString(1000, u'x')).split(u'\n'), 1000, "erro")},
    };
    for (const auto& c : cases) {
        // The second head reads as an error line itself, so the first error then lies before the
        // output.
        for (const QString& head :
             {QStringLiteral("Código de saída: 1"), QStringLiteral("fatal: x")}) {
            for (const qsizetype limit : {8000, 600, 300, 10}) {
                const QString expected = wholeAnswer(c.text, limit, head);
                // The expected answer does not depend on the piece size. Pieces of 3 split a word
                // such as error and can split a CRLF pair; the last size hands over the whole text
                // in one call.
                for (const qsizetype piece :
                     {qsizetype(3), qsizetype(64), qsizetype(4096), c.text.size()}) {
                    EXPECT_EQ(keptAnswer(c.text, limit, piece, head), expected)
                        << c.label << ", head " << head.toStdString() << ", limit " << limit
                        << ", pieces of " << piece;
                }
            }
        }
    }
}

TEST(OutputKeeper, HoldsTheWholeOutputOnlyWhileShort)
{
    OutputKeeper keeper(10);
    EXPECT_EQ(keeper.text(), QString());
    keeper.append(u" \n a b ");
    EXPECT_EQ(keeper.text(), QStringLiteral("a b"));
    keeper.append(u"    \n\n");
    EXPECT_EQ(keeper.text(), QStringLiteral("a b")) << "white space at the end does not count";
    // The c turns the white space before it into inner text: 3 + 1 + 6 + 1 = 11 characters, over
    // the limit of 10, so no whole text is offered.
    keeper.append(u"c");
    EXPECT_EQ(keeper.text(), std::nullopt);
}

TEST(OutputKeeper, HoldsLittleOfAnEndlessOutput)
{
    const qsizetype limit = 8000;
    const QString pieces[] = {
        QStringLiteral("y\n").repeated(32 * 1024),
        QString(64 * 1024, u'z'),
        QStringLiteral(" \r\n").repeated(20 * 1024),
        QStringLiteral("error: ") + QString(64 * 1024, u' '),
    };
    OutputKeeper keeper(limit);
    qsizetype most = 0;
    qsizetype written = 0;
    for (int round = 0; round < 400; ++round) {
        const QString& piece = pieces[round % std::size(pieces)];
        keeper.append(piece);
        written += piece.size();
        // The peak is taken after each append, because a later piece may let go of what an earlier
        // one made the keeper hold.
        most = std::max(most, keeper.heldCharacters());
    }
    // The four pieces add up to 258,055 characters, and 100 cycles give 25,805,500. The ceiling of
    // 48,000 is below even the smallest piece, 61,440, so no piece may stay held whole.
    EXPECT_GT(written, 20'000'000);
    EXPECT_LT(most, 6 * limit);
}

} // namespace
} // namespace Tavrin::Agent
