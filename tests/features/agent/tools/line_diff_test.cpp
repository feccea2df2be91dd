/*
 * Checks a line-by-line text comparison and the JSON form of its rows. Short cases run lineDiff
 * and flatten the rows with described, so a whole result is compared as strings. Long inputs are
 * judged by properties instead: the rows must rebuild both texts and, except for the pair that
 * exceeds the budget, number the lines without gaps and change as few as an independent
 * calculation allows. The JSON tests pin the keys, the round trip and the refusals.
 */
#include "features/agent/tools/line_diff.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Tavrin::Agent {
namespace {

// "op text old new" with "-" for a missing number, so a whole diff reads as one list.
QStringList described(const QList<DiffLine>& lines)
{
    QStringList out;
    const auto number = [](const std::optional<qint64>& n) {
        return n ? QString::number(*n) : QStringLiteral("-");
    };
    for (const DiffLine& line : lines) {
        const char* op = line.op == DiffOp::same ? "=" : line.op == DiffOp::added ? "+" : "-";
        out << QStringLiteral("%1%2 %3 %4")
                   .arg(QLatin1String(op), line.text, number(line.oldLine), number(line.newLine));
    }
    return out;
}

QString numberedLines(int count, const QString& prefix = QStringLiteral("linha "))
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << prefix + QString::number(i);
    return lines.join(u'\n');
}

QString replaced(QString text, int line, const QString& with)
{
    QStringList lines = text.split(u'\n');
    // The line number starts at 1 and must exist in the text: 10 changes index 9.
    lines[line - 1] = with;
    return lines.join(u'\n');
}

struct DiffCase
{
    const char* label;
    QString oldText;
    QString newText;
    QStringList expected;
};

TEST(LineDiff, ComparesLinesWithContext)
{
    const QString thirty = numberedLines(30);
    const DiffCase cases[] = {
        {"equal texts", "a\nb", "a\nb", {}},
        {"both empty", "", "", {}},
        {"empty old text has no line", "", "a\nb", {"+a - 1", "+b - 2"}},
        {"new text emptied", "a\nb", "", {"-a 1 -", "-b 2 -"}},
        {"replacement removes before it adds", "x", "y", {"-x 1 -", "+y - 1"}},
        {"deleted middle line", "a\nb\nc", "a\nc", {"=a 1 1", "-b 2 -", "=c 3 2"}},
        {"a final newline adds one empty line", "a\nb", "a\nb\n", {"=a 1 1", "=b 2 2", "+ - 3"}},
        {"case and spaces count", "a\nB", "a \nb", {"-a 1 -", "-B 2 -", "+a  - 1", "+b - 2"}},
        {"on a tie the removal comes first", "a\nb", "b\na", {"-a 1 -", "=b 2 1", "+a - 2"}},
        {"three lines of context on each side",
         thirty,
         replaced(thirty, 10, "nova"),
         {"=linha 7 7 7", "=linha 8 8 8", "=linha 9 9 9", "-linha 10 10 -", "+nova - 10",
          "=linha 11 11 11", "=linha 12 12 12", "=linha 13 13 13"}},
        {"changes eight lines apart make two groups",
         thirty,
         replaced(replaced(thirty, 5, "x"), 13, "y"),
         {"=linha 2 2 2", "=linha 3 3 3", "=linha 4 4 4", "-linha 5 5 -", "+x - 5", "=linha 6 6 6",
          "=linha 7 7 7", "=linha 8 8 8", "=linha 10 10 10", "=linha 11 11 11", "=linha 12 12 12",
          "-linha 13 13 -", "+y - 13", "=linha 14 14 14", "=linha 15 15 15", "=linha 16 16 16"}},
        {"changes six lines apart share their context",
         thirty,
         replaced(replaced(thirty, 5, "x"), 11, "y"),
         {"=linha 2 2 2", "=linha 3 3 3", "=linha 4 4 4", "-linha 5 5 -", "+x - 5", "=linha 6 6 6",
          "=linha 7 7 7", "=linha 8 8 8", "=linha 9 9 9", "=linha 10 10 10", "-linha 11 11 -",
          "+y - 11", "=linha 12 12 12", "=linha 13 13 13", "=linha 14 14 14"}},
        {"tail lines are numbered in both texts",
         "a\nb\nc\nd",
         "a\nx\ny\nc\nd",
         {"=a 1 1", "-b 2 -", "+x - 2", "+y - 3", "=c 3 4", "=d 4 5"}},
    };
    for (const DiffCase& c : cases)
        EXPECT_EQ(described(lineDiff(c.oldText, c.newText)), c.expected) << c.label;
}

// A block that differs in its first and last lines, so nothing is cut as head or tail, with
// the given number of shared lines in between.
QString block(const QString& edge, int shared)
{
    return edge + u'\n' + numberedLines(shared, QStringLiteral("comum ")) + u'\n' + edge;
}

TEST(LineDiff, AlignsBlocksUpToTheProductLimit)
{
    // 2000 x 2000 = 4,000,000 is still aligned: the shared lines are found.
    EXPECT_EQ(described(lineDiff(block("velho", 1998), block("novo", 1998))),
              (QStringList{"-velho 1 -", "+novo - 1", "=comum 1 2 2", "=comum 2 3 3",
                           "=comum 3 4 4", "=comum 1996 1997 1997", "=comum 1997 1998 1998",
                           "=comum 1998 1999 1999", "-velho 2000 -", "+novo - 2000"}));
}

// Length of the longest common subsequence, the plain way.
qsizetype lcsLength(const QStringList& a, const QStringList& b)
{
    // Cell j holds the best length for a from line i on and b from line j on. The extra last cell
    // stands for an empty rest of b and stays 0 in both rows. Sixteen bits suffice while the
    // shorter list has at most 65,535 lines.
    std::vector<std::uint16_t> row(std::size_t(b.size()) + 1, 0);
    std::vector<std::uint16_t> next(row.size(), 0);
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        for (qsizetype j = b.size() - 1; j >= 0; --j)
            next[j] = a[i] == b[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
        // The old row needs no clearing: the next pass writes each cell before reading it, except
        // the last, which stays 0.
        std::swap(row, next);
    }
    return row[0];
}

TEST(LineDiff, AlignsBlocksAboveTheTableMinimallyAndInOrder)
{
    // Each case is above the 4,000,000-line product once its common head and tail are cut.
    QStringList scattered;
    for (int i = 0; i < 2100; ++i)
        scattered << QStringLiteral("    valor_%1 = calcula(%1);").arg(i);
    QStringList edited = scattered;
    // Indexes 0, 20 and so on to 2080 change, 105 lines. The first line differs and the last 19
    // are a common tail, which leaves 2081 x 2081 = 4,330,561 once head and tail are cut.
    for (int i = 0; i < 2100; i += 20)
        edited[i] = QStringLiteral("    valor_%1 = outro(%1);").arg(i);
    // The seed is fixed and shared by the calls, so each run gets the same texts, but changing one
    // call shifts the texts made after it.
    std::uint32_t seed = 7;
    const auto random = [&seed](int count, int alphabet) {
        QStringList lines;
        for (int i = 0; i < count; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits choose the line: 13 with an alphabet of 4 gives 13 % 4 + 1 = 2
            // braces.
            lines << QStringLiteral("}").repeated(int(seed >> 28) % alphabet + 1);
        }
        return lines;
    };
    const struct
    {
        const char* label;
        QStringList oldLines;
        QStringList newLines;
    } cases[] = {
        {"5% of the lines rewritten", scattered, edited},
        {"lines repeated everywhere", random(2101, 4), random(2050, 4)},
        {"a few kinds of line", random(2003, 2), random(2010, 3)},
        {"one side twice as long", random(1500, 5), random(3000, 5)},
    };
    for (const auto& [label, oldLines, newLines] : cases) {
        SCOPED_TRACE(label);
        const QString oldText = oldLines.join(u'\n');
        const QString newText = newLines.join(u'\n');
        // The views point into oldText and newText, so both strings must outlive the comparison.
        const QList<QStringView> oldViews = QStringView(oldText).split(u'\n');
        const QList<QStringView> newViews = QStringView(newText).split(u'\n');
        const QList<DiffLine> all =
            _middle(oldViews, newViews, 0, oldViews.size(), newViews.size());
        // The rows give back both texts, in order, with their line numbers.
        QStringList before;
        QStringList after;
        qsizetype changes = 0;
        bool removalAfterAddition = false;
        for (qsizetype k = 0; k < all.size(); ++k) {
            const DiffLine& line = all[k];
            if (line.op != DiffOp::added) {
                // The number must be one above the lines rebuilt so far, so a skipped or repeated
                // line stops the test here.
                ASSERT_EQ(line.oldLine, before.size() + 1);
                before << line.text;
            }
            if (line.op != DiffOp::removed) {
                ASSERT_EQ(line.newLine, after.size() + 1);
                after << line.text;
            }
            changes += line.op != DiffOp::same;
            // Checking neighbours is enough: a run of changes with a removal somewhere after an
            // addition contains such a pair side by side.
            removalAfterAddition |=
                k > 0 && line.op == DiffOp::removed && all[k - 1].op == DiffOp::added;
        }
        EXPECT_EQ(before, oldLines);
        EXPECT_EQ(after, newLines);
        // A minimal diff keeps a longest common subsequence and changes the rest: a, b against b,
        // a gives 2 + 2 - 2 * 1 = 2 changes.
        EXPECT_EQ(changes, oldLines.size() + newLines.size() - 2 * lcsLength(oldLines, newLines))
            << "not minimal";
        EXPECT_FALSE(removalAfterAddition);
    }
    // Two unrelated long files of a few kinds of line would take seconds to align minimally;
    // the comparison stops aligning at its budget and the rows still give back both texts.
    {
        const QStringList oldLines = random(20000, 3);
        const QStringList newLines = random(20000, 3);
        const QString oldText = oldLines.join(u'\n');
        const QString newText = newLines.join(u'\n');
        const QList<QStringView> oldViews = QStringView(oldText).split(u'\n');
        const QList<QStringView> newViews = QStringView(newText).split(u'\n');
        QStringList before;
        QStringList after;
        for (const DiffLine& line :
             _middle(oldViews, newViews, 0, oldViews.size(), newViews.size())) {
            if (line.op != DiffOp::added)
                before << line.text;
            if (line.op != DiffOp::removed)
                after << line.text;
        }
        EXPECT_EQ(before, oldLines);
        EXPECT_EQ(after, newLines);
    }
    // The card shows the rewritten lines with their context, not the whole file twice.
    const QList<DiffLine> card = lineDiff(scattered.join(u'\n'), edited.join(u'\n'));
    EXPECT_EQ(std::count_if(card.cbegin(), card.cend(),
                            [](const DiffLine& line) { return line.op == DiffOp::removed; }),
              105);
    // Each rewritten line brings at most one removal, one addition and six context rows, so the
    // ceiling is 105 * 8 = 840; the extra 1 lets the strict comparison accept it.
    EXPECT_LT(card.size(), 105 * 2 + 105 * 6 + 1);
}

TEST(LineDiff, MiddleAlignsOnlyTheGivenBlock)
{
    const QString oldText = QStringLiteral("h\na\nb\nt");
    const QString newText = QStringLiteral("h\nb\nc\nt");
    const QList<QStringView> oldLines = QStringView(oldText).split(u'\n');
    const QList<QStringView> newLines = QStringView(newText).split(u'\n');
    // The arguments are one start index for both sides and an end index for each, not included:
    // indexes 1 and 2 are aligned, h and t stay out. Row numbers still count from the start of the
    // whole text.
    EXPECT_EQ(described(_middle(oldLines, newLines, 1, 3, 3)),
              (QStringList{"-a 2 -", "=b 3 2", "+c - 3"}));
}

TEST(DiffLineJson, WritesTheDocumentedKeysInOrder)
{
    // The kind is written as 0 for same, 1 for added and 2 for removed. A missing number leaves
    // its key out.
    EXPECT_EQ((DiffLine{DiffOp::same, "x", 3, 4}).toJson().dump(),
              R"({"o":0,"t":"x","a":3,"b":4})");
    EXPECT_EQ((DiffLine{DiffOp::added, "ação", std::nullopt, 2}).toJson().dump(),
              R"({"o":1,"t":"ação","b":2})");
    EXPECT_EQ((DiffLine{DiffOp::removed, "", 7, std::nullopt}).toJson().dump(),
              R"({"o":2,"t":"","a":7})");
}

TEST(DiffLineJson, ReadsWhatItWrites)
{
    for (const DiffLine& line :
         {DiffLine{DiffOp::same, "x", 3, 4}, DiffLine{DiffOp::added, "ação \"q\"", std::nullopt, 2},
          DiffLine{DiffOp::removed, "", 7, std::nullopt}}) {
        EXPECT_EQ(DiffLine::fromJson(Ai::Json::parse(line.toJson().dump())), line);
        EXPECT_EQ(DiffLine::fromJson(line.toJson()), line);
    }
    // Reading accepts more than writing produces: a null number counts as missing.
    EXPECT_EQ(DiffLine::fromJson(Ai::Json::parse(R"({"o":2,"t":"x","a":1,"b":null})")),
              (DiffLine{DiffOp::removed, "x", 1, std::nullopt}));
}

TEST(DiffLineJson, RefusesAnyOtherShape)
{
    // Each text is well-formed JSON, so it is the shape that is refused. The kind must be an
    // integer from 0 to 2, and 1.0 does not pass for 1; the text must be there as a string; a line
    // number may be absent but not a string or a fraction.
    const char* broken[] = {
        R"([0,"x"])",
        R"({"t":"x"})",
        R"({"o":3,"t":"x"})",
        R"({"o":-1,"t":"x"})",
        R"({"o":"0","t":"x"})",
        R"({"o":1.0,"t":"x"})",
        R"({"o":0})",
        R"({"o":0,"t":5})",
        R"({"o":0,"t":"x","a":"1"})",
        R"({"o":0,"t":"x","b":1.5})",
    };
    for (const char* text : broken)
        EXPECT_THROW(DiffLine::fromJson(Ai::Json::parse(text)), Ai::FormatException) << text;
}

} // namespace
} // namespace Tavrin::Agent
