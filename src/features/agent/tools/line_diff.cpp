#include "features/agent/tools/line_diff.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Tavrin::Agent {

namespace {

constexpr qint64 maxAlignedProduct = 4'000'000;
constexpr qsizetype contextLines = 3;

// One emitted line by its positions, so that only the lines that survive the context filter
// are copied into strings. -1 marks a side the line does not have.
struct Row
{
    DiffOp op;
    qsizetype oldIndex;
    qsizetype newIndex;
};

QList<QStringView> splitLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    return QStringView(text).split(u'\n');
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

    if (qint64(n) * qint64(m) > maxAlignedProduct) {
        for (qsizetype i = 0; i < n; ++i)
            removed(i);
        for (qsizetype j = 0; j < m; ++j)
            added(j);
        return;
    }

    // Lines become small integers first, so the table compares numbers, not long strings.
    QHash<QStringView, std::uint32_t> ids;
    ids.reserve(n + m);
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

    // L[i][j]: length of the longest common subsequence of old[i..] and new[j..]. With n * m
    // within the limit the shorter side has at most 2000 lines, so 16 bits hold every length.
    const std::size_t width = std::size_t(m) + 1;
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
    if (code < 0 || code > 2)
        throw Ai::FormatException("linha de diff: \"o\" desconhecido");
    const auto text = json.find("t");
    if (text == json.end() || !text->is_string())
        throw Ai::FormatException("linha de diff: \"t\" deve ser um texto");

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
    while (oldEnd > start && newEnd > start && oldLines[oldEnd - 1] == newLines[newEnd - 1]) {
        --oldEnd;
        --newEnd;
    }

    std::vector<Row> rows;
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
        const qsizetype last = std::min(count - 1, index + contextLines);
        for (qsizetype k = std::max<qsizetype>(0, index - contextLines); k <= last; ++k)
            keep[k] = true;
    }

    QList<DiffLine> result;
    for (qsizetype index = 0; index < count; ++index) {
        if (keep[index])
            result.append(lineOf(rows[index], oldLines, newLines));
    }
    return result;
}

} // namespace Tavrin::Agent
