#include "features/agent/tools/output_trim.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace Tavrin::Agent {

namespace {

constexpr qsizetype clipLength = 400;
constexpr qsizetype reservedForMarkers = 40;
constexpr qsizetype linesBeforeError = 2;
constexpr qsizetype linesFromError = 7; // the error line and the six after it

const QRegularExpression& errorPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((\berror\b|\berro\b|exception|failed|falhou|traceback|fatal|)"
                       R"(cannot find|not found|denied))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QList<QStringView> splitLines(const QString& text)
{
    QList<QStringView> lines = QStringView(text).split(u'\n');
    for (QStringView& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

// Index of the first line holding an error word, or -1. One search over the whole text finds
// the same line as testing line by line, because no alternative of the pattern spans a line
// break and a line break is a word boundary on both sides.
qsizetype firstErrorLine(const QString& text, const QList<QStringView>& lines)
{
    const QRegularExpressionMatch match = errorPattern().match(text);
    if (!match.hasMatch())
        return -1;
    const QChar* at = text.constData() + match.capturedStart();
    const auto line = std::upper_bound(
        lines.begin(), lines.end(), at,
        [](const QChar* position, QStringView candidate) { return position < candidate.data(); });
    return qsizetype(line - lines.begin()) - 1;
}

} // namespace

bool _looksLikeError(QStringView line)
{
    return errorPattern().match(line).hasMatch();
}

QString _clip(QStringView line)
{
    if (line.size() <= clipLength)
        return line.toString();
    return line.first(clipLength).toString() + QChar(0x2026);
}

QString _fit(const QList<QStringView>& lines, qsizetype limit)
{
    QString buffer;
    for (QStringView line : lines) {
        const QString clipped = _clip(line);
        if (buffer.size() + clipped.size() + 1 > limit)
            break;
        buffer += clipped;
        buffer += u'\n';
    }
    qsizetype end = buffer.size();
    while (end > 0 && buffer.at(end - 1).isSpace())
        --end;
    buffer.truncate(end);
    return buffer;
}

QString trimOutput(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;

    const QList<QStringView> lines = splitLines(text);
    const qsizetype count = lines.size();
    const QString header =
        QStringLiteral("[saída cortada: %1 linhas, %2 caracteres]").arg(count).arg(text.size());
    const qsizetype budget = limit - header.size() - reservedForMarkers;

    QStringList parts{header};
    std::optional<QString> errorBlock;
    qsizetype tailStart = 0;
    if (const qsizetype error = firstErrorLine(text, lines); error >= 0) {
        const qsizetype from = std::clamp<qsizetype>(error - linesBeforeError, 0, count);
        const qsizetype to = std::clamp<qsizetype>(error + linesFromError, 0, count);
        errorBlock = _fit(lines.sliced(from, to - from), budget / 2);
        tailStart = to;
        parts << QStringLiteral("--- primeiro erro ---") << *errorBlock;
    }
    parts << QStringLiteral("--- últimas linhas ---");

    const qsizetype used = errorBlock ? errorBlock->size() : 0;
    qsizetype tailSize = 0;
    QStringList tail;
    for (qsizetype index = count - 1; index >= tailStart; --index) {
        QString line = _clip(lines[index]);
        if (used + tailSize + line.size() + 1 > budget)
            break;
        tailSize += line.size() + 1;
        tail.append(std::move(line));
    }
    std::reverse(tail.begin(), tail.end());
    parts << tail;
    return parts.join(u'\n');
}

} // namespace Tavrin::Agent
