/*
 * Turns two versions of a text into a list of changed lines with nearby context, and converts such
 * lines to and from JSON. lineDiff splits both texts, sets the common start and end aside and
 * passes the differing block to appendMiddleRows. There the lines become integer ids, which are
 * aligned by a table or, for large blocks, by appendLargeRows through Myers. These steps append
 * Row positions in text order to one shared vector, and lineOf copies text only for the rows
 * finally returned. The split lines are views, so the source strings must outlive that last step.
 */
#include "features/agent/tools/line_diff.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Tavrin::Agent {

namespace {

// Bounds the table's memory: two sides of 2000 lines just reach it and need about 8 MB of 16-bit
// cells. Raising it also weakens the guarantee that every length fits in 16 bits.
constexpr qint64 maxAlignedProduct = 4'000'000;
constexpr qsizetype contextLines = 3;

// One emitted line by its positions, so that only the lines that survive the context filter
// are copied into strings. -1 marks a side the line does not have.
struct Row
{
    // Exactly one index is -1 for added and removed; same has both. Indexes are 0-based positions
    // in the full line lists, not in the differing block.
    DiffOp op;
    qsizetype oldIndex;
    qsizetype newIndex;
};

// The views point into text, which must stay alive and unchanged while they are used. A final "\n"
// yields one more, empty line: "a\n" becomes "a" and "".
QList<QStringView> splitLines(const QString& text)
{
    // Splitting an empty string would give one empty line, and a newly created file would then
    // show a removed blank line.
    if (text.isEmpty())
        return {};
    return QStringView(text).split(u'\n');
}

// Myers' O(ND) comparison in linear space: the middle snake of a and b splits the problem in
// two until one side is empty.
class Myers
{
public:
    // a and b hold line ids; oldIndex and newIndex map their positions to line positions in the
    // full texts. All five arguments are kept by reference and must outlive the object.
    Myers(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
          std::vector<Row>& rows, const std::vector<qsizetype>& oldIndex,
          const std::vector<qsizetype>& newIndex)
        : _a(a), _b(b), _rows(rows), _oldIndex(oldIndex), _newIndex(newIndex)
    {
        const std::size_t size = 2 * (a.size() + b.size()) + 4;
        _forward.resize(size);
        _backward.resize(size);
    }

    // Appends the rows for a[x0, x1) against b[y0, y1), both half-open, in text order. Recursion
    // keeps that order by finishing the part before the snake, then the snake, then the part after
    // it.
    void compare(qsizetype x0, qsizetype x1, qsizetype y0, qsizetype y1)
    {
        qsizetype tail = 0;
        while (x0 < x1 && y0 < y1 && _a[x0] == _b[y0])
            same(x0++, y0++);
        // The common end is only counted here and emitted last, because the rows of the middle
        // must come first. Trimming both ends also establishes what middle() requires.
        while (x0 < x1 && y0 < y1 && _a[x1 - 1] == _b[y1 - 1]) {
            --x1;
            --y1;
            ++tail;
        }
        if (x0 == x1) {
            for (qsizetype y = y0; y < y1; ++y)
                _rows.push_back({DiffOp::added, -1, _newIndex[y]});
        } else if (y0 == y1) {
            for (qsizetype x = x0; x < x1; ++x)
                _rows.push_back({DiffOp::removed, _oldIndex[x], -1});
        } else if (_work > maxWork) {
            // Past the budget the rest of this stretch is shown as replaced, not aligned.
            for (qsizetype x = x0; x < x1; ++x)
                _rows.push_back({DiffOp::removed, _oldIndex[x], -1});
            for (qsizetype y = y0; y < y1; ++y)
                _rows.push_back({DiffOp::added, -1, _newIndex[y]});
        } else {
            // For a = [1, 2] and b = [2, 3] the snake runs from (1, 0) to (2, 1). The first call
            // then removes 1, the loop emits 2 as same, and the last call adds 3.
            const Snake snake = middle(x0, x1, y0, y1);
            compare(x0, snake.x, y0, snake.y);
            for (qsizetype x = snake.x, y = snake.y; x < snake.u; ++x, ++y)
                same(x, y);
            // If middle() ran out of budget, the snake is empty at (x0, y0) and this call receives
            // the same stretch again. It still ends, because _work now exceeds maxWork and the
            // replacing branch is taken.
            compare(snake.u, x1, snake.v, y1);
        }
        for (qsizetype k = 0; k < tail; ++k)
            same(x1 + k, y1 + k);
    }

private:
    // Steps of the search allowed for one comparison; two unrelated files made of a few kinds
    // of line would otherwise take seconds.
    static constexpr qint64 maxWork = 10'000'000;

    // A run of equal elements from (x, y) up to, not including, (u, v), in positions of _a and _b.
    // It may be empty, with x == u and y == v.
    struct Snake
    {
        qsizetype x, y, u, v;
    };

    void same(qsizetype x, qsizetype y)
    {
        _rows.push_back({DiffOp::same, _oldIndex[x], _newIndex[y]});
    }

    // Both sides non-empty, their first and last elements differ.
    Snake middle(qsizetype x0, qsizetype x1, qsizetype y0, qsizetype y1)
    {
        const qsizetype n = x1 - x0;
        const qsizetype m = y1 - y0;
        // Links the two searches: reversed diagonal k is forward diagonal delta - k. Its parity
        // decides which search can notice the meeting: the forward one when delta is odd, the
        // backward one when it is even.
        const qsizetype delta = n - m;
        const bool odd = delta % 2 != 0;
        const qsizetype half = (n + m + 1) / 2;
        // Diagonals run from -half to half, so the shifted pointers allow negative indexes. The
        // buffers need no clearing between calls: each round reads only entries written by the
        // round before, apart from the seed at index 1.
        const qsizetype offset = half + 1;
        // forward[k]: furthest x on diagonal k = x - y from the start; backward[k]: furthest
        // distance from the end on the reversed diagonal k.
        qsizetype* forward = _forward.data() + offset;
        qsizetype* backward = _backward.data() + offset;
        // Seeds round 0, where k == -d makes diagonal 0 read its x from index 1.
        forward[1] = 0;
        backward[1] = 0;
        for (qsizetype d = 0; d <= half; ++d) {
            // An empty split: the caller, past the budget, replaces the whole stretch.
            if (_work > maxWork)
                return {x0, y0, x0, y0};
            for (qsizetype k = -d; k <= d; k += 2) {
                // Takes the neighbour that reaches further: from k + 1 x stays and y grows, an
                // added line; from k - 1 x grows, a removed line. The edge diagonals have only one
                // neighbour from the previous round.
                qsizetype x = (k == -d || (k != d && forward[k - 1] < forward[k + 1]))
                                  ? forward[k + 1]
                                  : forward[k - 1] + 1;
                qsizetype y = x - k;
                const qsizetype startX = x;
                const qsizetype startY = y;
                while (x < n && y < m && _a[x0 + x] == _b[y0 + y]) {
                    ++x;
                    ++y;
                }
                _work += 1 + (x - startX);
                forward[k] = x;
                const qsizetype reverse = delta - k;
                // The paths meet when the distance from the start plus the distance from the end
                // covers all n. The backward search has only finished round d - 1 here, hence the
                // narrower range.
                if (odd && reverse >= -(d - 1) && reverse <= d - 1 && x + backward[reverse] >= n)
                    return {x0 + startX, y0 + startY, x0 + x, y0 + y};
            }
            for (qsizetype k = -d; k <= d; k += 2) {
                qsizetype x = (k == -d || (k != d && backward[k - 1] < backward[k + 1]))
                                  ? backward[k + 1]
                                  : backward[k - 1] + 1;
                qsizetype y = x - k;
                const qsizetype startX = x;
                const qsizetype startY = y;
                while (x < n && y < m && _a[x1 - 1 - x] == _b[y1 - 1 - y]) {
                    ++x;
                    ++y;
                }
                _work += 1 + (x - startX);
                backward[k] = x;
                const qsizetype ahead = delta - k;
                // The forward search has already done round d, so the full range is valid.
                // Distances from the end are turned back into positions, which makes the furthest
                // point x the start of the snake.
                if (!odd && ahead >= -d && ahead <= d && x + forward[ahead] >= n)
                    return {x1 - x, y1 - y, x1 - startX, y1 - startY};
            }
        }
        return {x0, y0, x0, y0}; // not reached: the searches meet by d = half
    }

    const std::vector<std::uint32_t>& _a;
    const std::vector<std::uint32_t>& _b;
    std::vector<Row>& _rows;
    const std::vector<qsizetype>& _oldIndex;
    const std::vector<qsizetype>& _newIndex;
    // Shared by all levels of the recursion: middle() has returned its snake before compare()
    // descends, so no level needs the old contents.
    std::vector<qsizetype> _forward;
    std::vector<qsizetype> _backward;
    // Adds up over the whole recursion and is not reset, so the budget covers the full comparison
    // rather than each stretch.
    qint64 _work = 0;
};

// Above the table's size: lines found on one side only can never be matched, so they are set
// aside first (with scattered edits that leaves the two sides nearly equal), Myers compares
// the rest, and the lines set aside go back in where they stood. Within each run of changes
// the removals come first, as the table gives them.
void appendLargeRows(std::vector<Row>& rows, const std::vector<std::uint32_t>& a,
                     const std::vector<std::uint32_t>& b, qsizetype start, std::size_t idCount)
{
    // Ids are dense, from 0 to idCount - 1, so they can index these vectors directly.
    std::vector<bool> inA(idCount, false);
    std::vector<bool> inB(idCount, false);
    for (const std::uint32_t id : a)
        inA[id] = true;
    for (const std::uint32_t id : b)
        inB[id] = true;
    std::vector<std::uint32_t> keptA;
    std::vector<std::uint32_t> keptB;
    std::vector<qsizetype> oldIndex;
    std::vector<qsizetype> newIndex;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (inB[a[i]]) {
            keptA.push_back(a[i]);
            oldIndex.push_back(start + qsizetype(i));
        }
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (inA[b[j]]) {
            keptB.push_back(b[j]);
            newIndex.push_back(start + qsizetype(j));
        }
    }
    std::vector<Row> aligned;
    Myers(keptA, keptB, aligned, oldIndex, newIndex)
        .compare(0, qsizetype(keptA.size()), 0, qsizetype(keptB.size()));

    // An index, because the appends below may reallocate rows. Rows before it belong to the
    // caller's common start and are not regrouped.
    const std::size_t first = rows.size();
    qsizetype nextOld = start;
    qsizetype nextNew = start;
    const qsizetype oldEnd = start + qsizetype(a.size());
    const qsizetype newEnd = start + qsizetype(b.size());
    // Emits the set-aside lines before the given positions. nextOld and nextNew are the first
    // lines not yet emitted, so every line of the block appears once and in order on its side.
    const auto setAsideUpTo = [&](qsizetype oldStop, qsizetype newStop) {
        for (; nextOld < oldStop; ++nextOld)
            rows.push_back({DiffOp::removed, nextOld, -1});
        for (; nextNew < newStop; ++nextNew)
            rows.push_back({DiffOp::added, -1, nextNew});
    };
    for (const Row& row : aligned) {
        // A row with only one side moves only that side forward; set-aside lines of the other side
        // wait for a later row or the final flush.
        setAsideUpTo(row.oldIndex >= 0 ? row.oldIndex : nextOld,
                     row.newIndex >= 0 ? row.newIndex : nextNew);
        rows.push_back(row);
        if (row.oldIndex >= 0)
            nextOld = row.oldIndex + 1;
        if (row.newIndex >= 0)
            nextNew = row.newIndex + 1;
    }
    setAsideUpTo(oldEnd, newEnd);

    for (auto run = rows.begin() + qsizetype(first); run != rows.end();) {
        if (run->op == DiffOp::same) {
            ++run;
            continue;
        }
        const auto end =
            std::find_if(run, rows.end(), [](const Row& row) { return row.op == DiffOp::same; });
        // Stability keeps the line numbers rising within each group: added 5, removed 7, added 6
        // becomes removed 7, added 5, added 6.
        std::stable_partition(run, end, [](const Row& row) { return row.op == DiffOp::removed; });
        run = end;
    }
}

void appendMiddleRows(std::vector<Row>& rows, const QList<QStringView>& oldLines,
                      const QList<QStringView>& newLines, qsizetype start, qsizetype oldEnd,
                      qsizetype newEnd)
{
    const qsizetype n = oldEnd - start;
    const qsizetype m = newEnd - start;
    const auto removed = [&rows, start](qsizetype i) {
        rows.push_back({DiffOp::removed, start + i, -1});
    };
    const auto added = [&rows, start](qsizetype j) {
        rows.push_back({DiffOp::added, -1, start + j});
    };

    // Lines become small integers first, so the table compares numbers, not long strings.
    QHash<QStringView, std::uint32_t> ids;
    ids.reserve(n + m);
    // One map serves both sides, so equal lines get equal ids wherever they occur. A new line
    // takes the current size as its id, which keeps the ids dense.
    const auto intern = [&ids](QStringView line) {
        auto it = ids.constFind(line);
        if (it == ids.cend())
            it = ids.insert(line, std::uint32_t(ids.size()));
        return it.value();
    };
    std::vector<std::uint32_t> a(n);
    std::vector<std::uint32_t> b(m);
    for (qsizetype i = 0; i < n; ++i)
        a[i] = intern(oldLines[start + i]);
    for (qsizetype j = 0; j < m; ++j)
        b[j] = intern(newLines[start + j]);
    if (qint64(n) * qint64(m) > maxAlignedProduct) {
        appendLargeRows(rows, a, b, start, std::size_t(ids.size()));
        return;
    }

    // L[i][j]: length of the longest common subsequence of old[i..] and new[j..]. With n * m
    // within the limit the shorter side has at most 2000 lines, so 16 bits hold every length.
    const std::size_t width = std::size_t(m) + 1;
    // The extra last row and column stay 0: an empty remainder has nothing in common with
    // anything. The fill runs backwards because each cell needs those below and to the right.
    std::vector<std::uint16_t> table((std::size_t(n) + 1) * width, 0);
    for (qsizetype i = n - 1; i >= 0; --i) {
        std::uint16_t* row = table.data() + std::size_t(i) * width;
        const std::uint16_t* below = row + width;
        const std::uint32_t line = a[i];
        for (qsizetype j = m - 1; j >= 0; --j) {
            row[j] =
                line == b[j] ? std::uint16_t(below[j + 1] + 1) : std::max(below[j], row[j + 1]);
        }
    }
    const auto at = [&table, width](qsizetype i, qsizetype j) {
        return table[std::size_t(i) * width + std::size_t(j)];
    };

    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            rows.push_back({DiffOp::same, start + i, start + j});
            ++i;
            ++j;
        } else if (at(i + 1, j) < at(i, j + 1)) {
            added(j++);
        } else {
            // Ties land here too, so a replaced line comes out as removed, then added: for old [1]
            // against new [2] both cells are 0.
            removed(i++);
        }
    }
    for (; i < n; ++i)
        removed(i);
    for (; j < m; ++j)
        added(j);
}

DiffLine lineOf(const Row& row, const QList<QStringView>& oldLines,
                const QList<QStringView>& newLines)
{
    DiffLine line;
    line.op = row.op;
    // A same row takes its text from the old side, which equals the new one. Positions become
    // 1-based line numbers here.
    if (row.oldIndex >= 0) {
        line.text = oldLines[row.oldIndex].toString();
        line.oldLine = row.oldIndex + 1;
    } else {
        line.text = newLines[row.newIndex].toString();
    }
    if (row.newIndex >= 0)
        line.newLine = row.newIndex + 1;
    return line;
}

template<typename JsonValue> DiffLine diffLineFromJson(const JsonValue& json)
{
    if (!json.is_object())
        throw Ai::FormatException("linha de diff deve ser um objeto");
    const auto op = json.find("o");
    if (op == json.end() || !op->is_number_integer())
        throw Ai::FormatException("linha de diff: \"o\" deve ser um inteiro");
    const auto code = op->template get<qint64>(); // an unsigned beyond the range turns negative
    // Guards the cast to DiffOp below; the bound must follow if the enum gains a value.
    if (code < 0 || code > 2)
        throw Ai::FormatException("linha de diff: \"o\" desconhecido");
    const auto text = json.find("t");
    if (text == json.end() || !text->is_string())
        throw Ai::FormatException("linha de diff: \"t\" deve ser um texto");

    // A missing key and an explicit null both mean no line number. Unsigned values above INT64_MAX
    // are refused, as the conversion would turn them negative.
    const auto number = [&json](const char* key) -> std::optional<qint64> {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null())
            return std::nullopt;
        if (!it->is_number_integer() ||
            (it->is_number_unsigned() &&
             it->template get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
            throw Ai::FormatException(std::string("linha de diff: \"") + key +
                                      "\" deve ser um inteiro");
        return it->template get<qint64>();
    };

    DiffLine line;
    line.op = DiffOp(code);
    line.text = QString::fromStdString(text->template get<std::string>());
    line.oldLine = number("a");
    line.newLine = number("b");
    return line;
}

} // namespace

Ai::OrderedJson DiffLine::toJson() const
{
    Ai::OrderedJson json = Ai::OrderedJson::object();
    json["o"] = int(op);
    json["t"] = text.toStdString();
    if (oldLine)
        json["a"] = *oldLine;
    if (newLine)
        json["b"] = *newLine;
    return json;
}

DiffLine DiffLine::fromJson(const Ai::Json& json)
{
    return diffLineFromJson(json);
}

DiffLine DiffLine::fromJson(const Ai::OrderedJson& json)
{
    return diffLineFromJson(json);
}

// Returns every row of the block, unchanged lines included, since the context filter is applied
// only in lineDiff.
QList<DiffLine> _middle(const QList<QStringView>& oldLines, const QList<QStringView>& newLines,
                        qsizetype start, qsizetype oldEnd, qsizetype newEnd)
{
    std::vector<Row> rows;
    appendMiddleRows(rows, oldLines, newLines, start, oldEnd, newEnd);
    QList<DiffLine> lines;
    lines.reserve(qsizetype(rows.size()));
    for (const Row& row : rows)
        lines.append(lineOf(row, oldLines, newLines));
    return lines;
}

QList<DiffLine> lineDiff(const QString& oldText, const QString& newText)
{
    const QList<QStringView> oldLines = splitLines(oldText);
    const QList<QStringView> newLines = splitLines(newText);

    const qsizetype shorter = std::min(oldLines.size(), newLines.size());
    qsizetype start = 0;
    while (start < shorter && oldLines[start] == newLines[start])
        ++start;
    qsizetype oldEnd = oldLines.size();
    qsizetype newEnd = newLines.size();
    // Stopping at start keeps a line from counting in both common parts: for old "a\na" and new
    // "a", start is 1 and the second old line remains as removed.
    while (oldEnd > start && newEnd > start && oldLines[oldEnd - 1] == newLines[newEnd - 1]) {
        --oldEnd;
        --newEnd;
    }

    std::vector<Row> rows;
    // An upper bound: each old line gives one row, and only new lines of the differing block can
    // add more.
    rows.reserve(std::size_t(oldLines.size() + (newEnd - start)));
    for (qsizetype k = 0; k < start; ++k)
        rows.push_back({DiffOp::same, k, k});
    appendMiddleRows(rows, oldLines, newLines, start, oldEnd, newEnd);
    for (qsizetype k = 0; oldEnd + k < oldLines.size(); ++k)
        rows.push_back({DiffOp::same, oldEnd + k, newEnd + k});

    const qsizetype count = qsizetype(rows.size());
    std::vector<bool> keep(rows.size(), false);
    for (qsizetype index = 0; index < count; ++index) {
        if (rows[index].op == DiffOp::same)
            continue;
        // A change at row 10 keeps rows 7 to 13, cut at the ends of the list. Overlapping windows
        // mark the same flags, so no row is emitted twice, and without changes nothing is kept.
        const qsizetype last = std::min(count - 1, index + contextLines);
        for (qsizetype k = std::max<qsizetype>(0, index - contextLines); k <= last; ++k)
            keep[k] = true;
    }

    // Skipped stretches leave no marker in the result; only the jump in line numbers shows them.
    QList<DiffLine> result;
    for (qsizetype index = 0; index < count; ++index) {
        if (keep[index])
            result.append(lineOf(rows[index], oldLines, newLines));
    }
    return result;
}

} // namespace Tavrin::Agent
