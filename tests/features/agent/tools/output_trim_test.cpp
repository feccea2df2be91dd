#include "features/agent/tools/output_trim.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

const QString errorMarker = QStringLiteral("--- primeiro erro ---");
const QString tailMarker = QStringLiteral("--- últimas linhas ---");

QStringList logLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("passo %1 ok").arg(i, 5, 10, QLatin1Char('0'));
    return lines;
}

QString header(qsizetype lines, qsizetype chars)
{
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
    lines[5] = QStringLiteral("make: *** [all] Error 1");
    lines[11] = QString(5000, u'z');
    const QString text = lines.join(u'\n');

    const QStringList parts = trimOutput(text, 2000).split(u'\n');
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
    const qsizetype budget = limit - header(40, text.size()).size() - 40;
    const qsizetype blockLines = (budget / 2) / 101;
    ASSERT_EQ(parts.mid(0, 2), (QStringList{header(40, text.size()), errorMarker}));
    EXPECT_EQ(parts.mid(2, blockLines), lines.mid(8, blockLines));
    EXPECT_EQ(parts[2 + blockLines], tailMarker);
    const QStringList tail = parts.mid(3 + blockLines);
    EXPECT_EQ(tail, lines.mid(40 - tail.size()));
    EXPECT_EQ(tail.size(), (budget - blockLines * 101 + 1) / 101);
}

TEST(OutputTrim, LimitBelowTheHeaderKeepsOnlyTheMarkers)
{
    QStringList lines = logLines(50);
    lines[20] = QStringLiteral("Access denied");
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
    EXPECT_EQ(_fit(lines, 10), "abc");
    EXPECT_EQ(_fit(lines, 100), "abc\n  \nlonga demais\nx");
    EXPECT_EQ(_fit(lines, 3), "");
}

TEST(OutputTrim, ClipCutsLongLinesTo400Characters)
{
    EXPECT_EQ(_clip(QString(400, u'a')), QString(400, u'a'));
    EXPECT_EQ(_clip(QString(1000, u'a')), QString(400, u'a') + QChar(0x2026));
}

} // namespace
} // namespace Tavrin::Agent
