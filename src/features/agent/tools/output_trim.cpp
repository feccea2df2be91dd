#include "features/agent/tools/output_trim.h"

#include <QRegularExpression>

#include <algorithm>
#include <deque>
#include <span>
#include <utility>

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

// The digest of a long text, from the counts for its header, the lines of its first error's
// block (none without an error) and the lines after that block, in text order. `tail` may
// leave out leading lines when the ones it holds cost more than the budget.
QString digest(qsizetype lineCount, qsizetype charCount, const QList<QStringView>* block,
               std::span<const QStringView> tail, qsizetype limit)
{
    const QString header =
        QStringLiteral("[saída cortada: %1 linhas, %2 caracteres]").arg(lineCount).arg(charCount);
    const qsizetype budget = limit - header.size() - reservedForMarkers;

    QStringList parts{header};
    qsizetype used = 0;
    if (block) {
        QString fitted = _fit(*block, budget / 2);
        used = fitted.size();
        parts << QStringLiteral("--- primeiro erro ---") << std::move(fitted);
    }
    parts << QStringLiteral("--- últimas linhas ---");

    qsizetype tailSize = 0;
    QStringList kept;
    for (auto line = tail.rbegin(); line != tail.rend(); ++line) {
        QString clipped = _clip(*line);
        if (used + tailSize + clipped.size() + 1 > budget)
            break;
        tailSize += clipped.size() + 1;
        kept.append(std::move(clipped));
    }
    std::reverse(kept.begin(), kept.end());
    parts << kept;
    return parts.join(u'\n');
}

// One line as the digest can show it: its first characters, one more than a clipped line
// keeps so that clipping still sees that it is longer, and its length.
struct HeldLine
{
    static constexpr qsizetype headLength = clipLength + 1;

    QString head;
    qsizetype length = 0;
    bool endsWithCr = false; // until close()

    void append(QStringView text)
    {
        if (text.isEmpty())
            return;
        if (head.size() < headLength)
            head += text.first(std::min(text.size(), headLength - head.size()));
        length += text.size();
        endsWithCr = text.back() == u'\r';
    }

    void append(const HeldLine& more)
    {
        if (more.length == 0)
            return;
        if (head.size() < headLength)
            head +=
                QStringView(more.head).first(std::min(more.head.size(), headLength - head.size()));
        length += more.length;
        endsWithCr = more.endsWithCr;
    }

    // Ends the line as splitting at "\n" does: without the "\r" of a "\r\n".
    void close()
    {
        if (!endsWithCr)
            return;
        --length;
        head.truncate(length);
        endsWithCr = false;
    }
};

// The last lines with their indexes: at least two (the lines before an error), and enough
// that a tail taken from them runs out of budget before it runs out of lines.
class LastLines
{
public:
    explicit LastLines(qsizetype limit) : _limit(limit) {}

    void push(qsizetype index, HeldLine line)
    {
        _cost += line.head.size() + 1;
        _lines.emplace_back(index, std::move(line));
        while (_lines.size() > 2 && _cost - costOf(_lines.front().second) > _limit) {
            _cost -= costOf(_lines.front().second);
            _lines.pop_front();
        }
    }

    const std::deque<std::pair<qsizetype, HeldLine>>& lines() const { return _lines; }
    // What the lines cost in a tail, which is also about the characters they hold.
    qsizetype cost() const { return _cost; }

    void clear()
    {
        _lines.clear();
        _cost = 0;
    }

private:
    // A held head is at most one character longer than the clipped line, and "…" takes that.
    static qsizetype costOf(const HeldLine& line) { return line.head.size() + 1; }

    qsizetype _limit;
    std::deque<std::pair<qsizetype, HeldLine>> _lines;
    qsizetype _cost = 0;
};

// Finds the line of the first error word in a text that arrives in pieces, holding only the
// last few characters between pieces: a word at the end of a piece waits for the next
// character, which decides whether it ends there.
class ErrorScan
{
public:
    std::optional<qsizetype> found() const { return _found; }
    void feed(QStringView text) { scan(text, false); }
    // The end of the text is a word boundary.
    void finish() { scan({}, true); }

    qsizetype heldCharacters() const { return _carry.size(); }

private:
    // The longest error word and one character before it, which only gives context.
    static constexpr qsizetype carryLength = 12;

    void scan(QStringView text, bool atEnd)
    {
        if (_found)
            return;
        QString window = _carry;
        window += text;
        const qsizetype offset = !_context ? 0 : window.front().isHighSurrogate() ? 2 : 1;
        const QRegularExpressionMatch match = errorPattern().match(window, offset);
        if (match.hasMatch() && (atEnd || match.capturedEnd() < window.size())) {
            _found = _breaks - _carry.count(u'\n') +
                     QStringView(window).first(match.capturedStart()).count(u'\n');
            return;
        }
        _breaks += text.count(u'\n');
        qsizetype start = std::max<qsizetype>(0, window.size() - carryLength);
        if (start > 0 && window.at(start).isLowSurrogate())
            --start;
        _context = window.size() >= carryLength;
        _carry = window.sliced(start);
    }

    QString _carry;
    bool _context = false; // _carry's first character is only context
    qsizetype _breaks = 0; // "\n" in the text scanned so far
    std::optional<qsizetype> _found;
};

// A white run's first lines: its line 0 may be an error line, whose block takes six more.
constexpr qsizetype firstLinesHeld = linesFromError;

// White space after the output's last other character: part of the output only if more
// follows, so it waits here, as bounded as the rest.
struct WhiteRun
{
    explicit WhiteRun(qsizetype limit) : last(limit) {}

    qsizetype characters = 0;
    qsizetype breaks = 0;
    QString whole; // while at most the limit
    bool wholeKept = true;
    QList<HeldLine> first; // line 0 continues the line the run began in
    LastLines last;
    HeldLine open;

    void append(QStringView text, qsizetype limit)
    {
        characters += text.size();
        if (wholeKept && whole.size() + text.size() <= limit) {
            whole += text;
        } else {
            whole = QString();
            wholeKept = false;
        }
        for (qsizetype start = 0;;) {
            const qsizetype end = text.indexOf(u'\n', start);
            open.append(text.sliced(start, (end < 0 ? text.size() : end) - start));
            if (end < 0)
                break;
            endLine();
            start = end + 1;
        }
    }

    void endLine()
    {
        const qsizetype index = breaks++;
        // Line 0 ends where the line it continues ends.
        if (index > 0)
            open.close();
        if (first.size() < firstLinesHeld)
            first.append(std::exchange(open, {}));
        else
            last.push(index, std::exchange(open, {}));
    }

    void clear()
    {
        characters = 0;
        breaks = 0;
        whole.truncate(0);
        wholeKept = true;
        first.clear();
        last.clear();
        open = {};
    }

    qsizetype heldCharacters() const
    {
        qsizetype held = whole.size() + last.cost() + open.head.size();
        for (const HeldLine& line : first)
            held += line.head.size();
        return held;
    }
};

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
    std::optional<QList<QStringView>> block;
    qsizetype tailStart = 0;
    if (const qsizetype error = firstErrorLine(text, lines); error >= 0) {
        const qsizetype from = std::clamp<qsizetype>(error - linesBeforeError, 0, count);
        tailStart = std::clamp<qsizetype>(error + linesFromError, 0, count);
        block = lines.sliced(from, tailStart - from);
    }
    return digest(count, text.size(), block ? &*block : nullptr,
                  std::span<const QStringView>(lines.constData() + tailStart, count - tailStart),
                  limit);
}

// The output from its first character other than white space up to its last one so far, as
// lines: the whole while short, the first lines, the error's block and the last lines. White
// space after that waits in `pending`.
struct OutputKeeper::State
{
    explicit State(qsizetype limit) : limit(limit), last(limit), pending(limit) {}

    qsizetype limit;
    bool started = false;
    ErrorScan scan;
    qsizetype characters = 0;
    qsizetype breaks = 0;
    QString whole;
    bool wholeKept = true;
    QStringList first; // lines 0 to 5, for a head line that reads like an error
    std::optional<qsizetype> errorLine;
    QStringList block; // from two lines before the error line to six after it
    LastLines last;
    HeldLine open;
    WhiteRun pending;

    // `size` more characters, given as `text` unless they were not kept.
    void grow(qsizetype size, std::optional<QStringView> text)
    {
        if (wholeKept && text && characters + size <= limit) {
            whole += *text;
        } else {
            whole = QString();
            wholeKept = false;
        }
        characters += size;
    }

    // A piece without white space.
    void appendWord(QStringView text)
    {
        grow(text.size(), text);
        open.append(text);
    }

    void endLine()
    {
        open.close();
        const qsizetype index = breaks++;
        if (first.size() < linesFromError - 1)
            first << open.head;
        if (errorLine && index >= *errorLine - linesBeforeError &&
            index < *errorLine + linesFromError)
            block << open.head;
        last.push(index, std::exchange(open, {}));
    }

    // The pending white space turned out to be inside the output.
    void absorbPending()
    {
        WhiteRun& run = pending;
        grow(run.characters, run.wholeKept ? std::optional<QStringView>(run.whole) : std::nullopt);
        if (run.breaks == 0) {
            open.append(run.open);
        } else {
            open.append(run.first.front());
            endLine();
            for (qsizetype line = 1; line < run.first.size(); ++line) {
                open = run.first[line];
                endLine();
            }
            // Lines the run no longer holds lie between its first and its last ones, where
            // no block or tail reaches.
            qsizetype next = run.first.size();
            for (const auto& [index, line] : run.last.lines()) {
                breaks += index - next;
                open = line;
                endLine();
                next = index + 1;
            }
            breaks += run.breaks - next;
            open = run.open;
        }
        run.clear();
    }

    QStringList linesBefore(qsizetype line) const
    {
        QStringList lines;
        for (const auto& [index, held] : last.lines()) {
            if (index >= line - linesBeforeError && index < line)
                lines << held.head;
        }
        return lines;
    }

    void foundError(qsizetype line)
    {
        errorLine = line;
        block = linesBefore(line);
    }
};

OutputKeeper::OutputKeeper(qsizetype limit) : _state(std::make_unique<State>(limit)) {}
OutputKeeper::OutputKeeper(OutputKeeper&&) noexcept = default;
OutputKeeper& OutputKeeper::operator=(OutputKeeper&&) noexcept = default;
OutputKeeper::~OutputKeeper() = default;

void OutputKeeper::append(QStringView text)
{
    State& state = *_state;
    if (!state.started) {
        const auto first =
            std::find_if(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
        text = text.sliced(first - text.begin());
        if (text.isEmpty())
            return;
        state.started = true;
    }
    if (!state.errorLine) {
        state.scan.feed(text);
        if (const std::optional<qsizetype> line = state.scan.found())
            state.foundError(*line);
    }
    for (qsizetype at = 0; at < text.size();) {
        const bool space = text[at].isSpace();
        qsizetype end = at + 1;
        while (end < text.size() && text[end].isSpace() == space)
            ++end;
        const QStringView run = text.sliced(at, end - at);
        if (space) {
            state.pending.append(run, state.limit);
        } else {
            if (state.pending.characters > 0)
                state.absorbPending();
            state.appendWord(run);
        }
        at = end;
    }
}

QString OutputKeeper::trimmedAnswer(const QString& headLine, const QString& whenBlank) const
{
    const State& state = *_state;
    if (!state.started)
        return trimOutput(headLine + u'\n' + whenBlank, state.limit);
    if (state.wholeKept)
        return trimOutput(headLine + u'\n' + state.whole, state.limit);

    // The text is the head line, then the output's lines up to the one still open.
    HeldLine lastLine = state.open;
    lastLine.close();
    const qsizetype lastIndex = state.breaks;
    const qsizetype lineCount = 1 + lastIndex + 1;
    const qsizetype charCount = headLine.size() + 1 + state.characters;

    QList<QStringView> block;
    bool hasBlock = true;
    QStringList errorLines;  // the output's lines in the block, the last one aside
    qsizetype blockFrom = 0; // indexes of output lines
    qsizetype tailFrom = 0;
    if (_looksLikeError(headLine)) {
        block << headLine;
        errorLines = state.first;
        tailFrom = linesFromError - 1;
    } else {
        std::optional<qsizetype> error = state.errorLine;
        errorLines = state.block;
        if (!error) {
            ErrorScan scan = state.scan;
            scan.finish();
            error = scan.found();
            if (error)
                errorLines = state.linesBefore(*error);
        }
        if (error) {
            // Two lines before the error reach the head line from the output's second line.
            if (*error < linesBeforeError)
                block << headLine;
            blockFrom = std::max<qsizetype>(0, *error - linesBeforeError);
            tailFrom = *error + linesFromError;
        }
        hasBlock = error.has_value();
    }
    for (const QString& line : errorLines)
        block << line;
    if (hasBlock && lastIndex >= blockFrom && lastIndex < tailFrom)
        block << lastLine.head;

    QList<QStringView> tail;
    for (const auto& [index, line] : state.last.lines()) {
        if (index >= tailFrom)
            tail << line.head;
    }
    if (lastIndex >= tailFrom)
        tail << lastLine.head;
    return digest(lineCount, charCount, hasBlock ? &block : nullptr,
                  std::span<const QStringView>(tail.constData(), tail.size()), state.limit);
}

std::optional<QString> OutputKeeper::text() const
{
    if (!_state->started)
        return QString();
    if (_state->wholeKept)
        return _state->whole;
    return std::nullopt;
}

qsizetype OutputKeeper::heldCharacters() const
{
    const State& state = *_state;
    qsizetype held = state.whole.size() + state.open.head.size() + state.last.cost() +
                     state.pending.heldCharacters() + state.scan.heldCharacters();
    for (const QString& line : state.first + state.block)
        held += line.size();
    return held;
}

} // namespace Tavrin::Agent
