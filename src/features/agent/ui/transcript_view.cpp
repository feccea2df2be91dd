#include "features/agent/ui/transcript_view.h"

#include "core/ui/icon_button.h"
#include "features/agent/ui/transcript_item.h"
#include "features/agent/ui/transcript_model.h"
#include "l10n/app_localizations.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace Tavrin::Agent {

namespace {

constexpr int frameMilliseconds = 16;
constexpr int jumpSize = 34;

// A rough height from the text's length, replaced by the real one once the item is laid out.
int textLines(const QString& text, int charsPerLine)
{
    int lines = 0;
    qsizetype start = 0;
    // Using <= makes empty text count as one line and a trailing newline add one more. A line of
    // 150 characters at 70 per line counts as 1 + 150 / 70 = 3.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        lines += 1 + int((end - start) / std::max(1, charsPerLine));
        start = end + 1;
    }
    return lines;
}

// One row of the transcript for screen readers while it has no widget.
class RowAccessible : public QAccessibleInterface
{
public:
    RowAccessible(const TranscriptView* view, qsizetype row) : _view(view), _row(row) {}

    // Turns false once the view is gone or the model has no such row; text(), rect() and state()
    // check it before they touch the view.
    bool isValid() const override { return _view && _row < _view->model().rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return _view ? QAccessible::queryAccessibleInterface(
                           const_cast<TranscriptView*>(_view.data()))
                     : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description))
            return {};
        return spokenText(_view->model().entry(_row));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // rowRect() is in viewport coordinates and screen readers expect screen ones, so the
        // corner is mapped and the size kept.
        const QRect local = _view->rowRect(_row);
        return QRect(_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.offscreen = !isValid() || !_view->viewport()->rect().intersects(_view->rowRect(_row));
        state.readOnly = true;
        return state;
    }

private:
    QPointer<const TranscriptView> _view;
    qsizetype _row;
};

// The transcript as a list: every row, then the jump button.
class TranscriptAccessible : public QAccessibleWidget
{
public:
    explicit TranscriptAccessible(TranscriptView* view) : QAccessibleWidget(view, QAccessible::List)
    {}

    int childCount() const override { return view()->model().rowCount() + 1; }
    QAccessibleInterface* child(int index) const override
    {
        const int rows = view()->model().rowCount();
        // The index just past the last row is the jump button, which is why childCount() adds one.
        if (index == rows)
            return QAccessible::queryAccessibleInterface(view()->jumpButton());
        if (index < 0 || index > rows)
            return nullptr;
        if (TranscriptItem* item = view()->itemAt(index))
            return QAccessible::queryAccessibleInterface(item);
        return view()->rowAccessible(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child)
                return i;
        }
        return -1;
    }

private:
    TranscriptView* view() const { return static_cast<TranscriptView*>(widget()); }
};

QAccessibleInterface* transcriptAccessibleFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<TranscriptView*>(object))
        return new TranscriptAccessible(view);
    // Null tells Qt to try the other factories, so other widgets keep their usual interfaces.
    return nullptr;
}

} // namespace

TranscriptView::~TranscriptView()
{
    // The interfaces were registered by hand and are not tied to a QObject, so they must be
    // deleted here by id.
    for (const QAccessible::Id id : std::as_const(_rowAccessibles))
        QAccessible::deleteAccessibleInterface(id);
}

QRect TranscriptView::rowRect(qsizetype row) const
{
    // Tops from _validTops on may be stale, so such a row gets an empty rectangle until the next
    // pass rather than a wrong place.
    if (row < 0 || row >= qsizetype(_heights.size()) || row >= _validTops)
        return {};
    return QRect(sidePadding, int(_tops[row] - verticalScrollBar()->value()), _width,
                 _heights[row]);
}

QAccessibleInterface* TranscriptView::rowAccessible(qsizetype row) const
{
    // Made on first request and kept by row number. That key stays right because the model only
    // appends rows, and a reset clears them all.
    auto it = _rowAccessibles.constFind(row);
    if (it == _rowAccessibles.constEnd())
        it = _rowAccessibles.insert(
            row, QAccessible::registerAccessibleInterface(new RowAccessible(this, row)));
    return QAccessible::accessibleInterface(*it);
}

TranscriptView::TranscriptView(TranscriptModel& model, ItemContext& context, QWidget* parent)
    : QAbstractScrollArea(parent), _model(model), _context(context)
{
    // Before anything asks for this widget's interface (setting its name does).
    static const bool accessible = [] {
        QAccessible::installFactory(&transcriptAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("transcript"));
    setAccessibleName(AppLocalizations::of().transcript());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    // Changes arriving within one interval share a single pass, so a fast stream of text does not
    // lay out the view for each piece.
    _frame.setSingleShot(true);
    _frame.setInterval(frameMilliseconds);
    connect(&_frame, &QTimer::timeout, this, [this] { _pass(); });

    _jump = new IconButton(QStringLiteral("arrow_down"), AppLocalizations::of().jumpToEnd(), this);
    _jump->setObjectName(QStringLiteral("jumpToEnd"));
    _jump->setRound(true);
    _jump->setOutlined(true);
    _jump->setIconSize(16);
    _jump->setBoxSize(jumpSize);
    _jump->hide();
    connect(_jump, &QAbstractButton::clicked, this, [this] { scrollToEnd(); });

    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row) {
                    // Before the first pass _width may still be unset, so a floor of 200 keeps the
                    // estimate usable. The row is also marked dirty, and the pass estimates it
                    // again at the real width.
                    _heights.insert(_heights.begin() + row, _estimate(row, std::max(_width, 200)));
                    _dirty.insert(row);
                }
                // One more top than rows: the last one is the bottom edge of the last row.
                _tops.resize(_heights.size() + 1);
                _validTops = std::min<qsizetype>(_validTops, first);
                _schedule();
            });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    _dirty.insert(row);
                _schedule();
            });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { _reset(); });
    _reset();
}

TranscriptItem* TranscriptView::itemAt(qsizetype row) const
{
    const auto it = _live.find(row);
    return it == _live.end() ? nullptr : it->second;
}

void TranscriptView::_reset()
{
    // Row numbers mean other entries after a reset, so everything keyed by row goes: interfaces,
    // items and pending work.
    for (const QAccessible::Id id : std::as_const(_rowAccessibles))
        QAccessible::deleteAccessibleInterface(id);
    _rowAccessibles.clear();
    for (auto& [row, item] : _live)
        delete item;
    _live.clear();
    _dirty.clear();
    _remeasure.clear();
    const qsizetype rows = _model.rowCount();
    const int width = std::max(_width, 200);
    _heights.assign(rows, 0);
    for (qsizetype row = 0; row < rows; ++row)
        _heights[row] = _estimate(row, width);
    _tops.assign(rows + 1, 0);
    _validTops = 0;
    // A freshly loaded transcript opens at its end.
    _follow = true;
    _schedule();
}

// Guesses a row's height without building its widget, taking about 8 pixels per character. At
// width 600 that is 75 characters a line, but a user's text is capped at 560 / 8 = 70, the
// bubble's maximum width. A prompt of 150 characters thus takes 3 lines and 44 + 60 = 104 pixels.
// Entries that show nothing get 0.
int TranscriptView::_estimate(qsizetype row, int width) const
{
    const ChatEntry& entry = _model.entry(row);
    const int charsPerLine = std::max(10, width / 8);
    if (const auto* user = std::get_if<UserEntry>(&entry))
        return 44 + 20 * textLines(user->text, std::min(charsPerLine, 560 / 8));
    if (const auto* reply = std::get_if<AssistantEntry>(&entry))
        return reply->text.trimmed().isEmpty() ? 0 : 12 + 21 * textLines(reply->text, charsPerLine);
    if (const auto* edit = std::get_if<EditEntry>(&entry))
        return 110 + 18 * int(std::min<qsizetype>(edit->diff.size(), 30));
    if (const auto* command = std::get_if<CommandEntry>(&entry))
        return 110 + 18 * textLines(command->command, charsPerLine);
    if (const auto* notice = std::get_if<NoticeEntry>(&entry))
        return notice->kind == NoticeKind::switchedToFree ? 0 : 24;
    return 24;
}

void TranscriptView::_schedule()
{
    // A running timer is left alone: restarting it at each change would put the pass off for as
    // long as changes keep coming.
    if (!_frame.isActive())
        _frame.start();
}

void TranscriptView::layoutNow()
{
    // The pass handles all pending work, so a waiting timer would only repeat it.
    _frame.stop();
    _pass();
}

void TranscriptView::scrollToEnd()
{
    // Set before the pass, which then moves the scroll bar to its maximum, even if rows still grow
    // while being measured.
    _follow = true;
    layoutNow();
}

// Brings the tops up to date from the first stale row on. With heights 40 and 24 and a first top
// of P, they become P, P + 40 and P + 64. Call it before reading _tops after any height change.
void TranscriptView::_ensureTops()
{
    const qsizetype rows = qsizetype(_heights.size());
    if (_validTops == 0)
        _tops[0] = endPadding;
    for (qsizetype row = _validTops; row < rows; ++row)
        _tops[row + 1] = _tops[row] + _heights[row];
    _validTops = rows;
}

qsizetype TranscriptView::_rowAt(qint64 y) const
{
    // The last row whose top is at or above y.
    const auto end = _tops.begin() + qsizetype(_heights.size());
    // Finds the first top below y and steps back one. A y above all rows gives row 0 and one past
    // the end gives the last row. Rows of height 0 share their top with the next row, so the later
    // one wins. With no rows it still returns 0, so callers check for that first.
    const auto it = std::upper_bound(_tops.begin(), end, y);
    return std::max<qsizetype>(0, qsizetype(it - _tops.begin()) - 1);
}

void TranscriptView::_setHeight(qsizetype row, int height)
{
    if (_heights[row] == height)
        return;
    _heights[row] = height;
    // The row's own top depends only on the rows above it, so just the tops after it go stale. An
    // unchanged height returns early and keeps them all valid.
    _validTops = std::min(_validTops, row);
}

TranscriptItem* TranscriptView::_create(qsizetype row)
{
    TranscriptItem* item = createTranscriptItem(_model.entry(row), _context, viewport());
    connect(item, &TranscriptItem::heightChanged, this, [this, item] {
        // The row is looked up by the item, and only among live ones. A signal sent before the
        // item is in _live finds no match and is dropped; the pass measures new items itself.
        for (const auto& [row, live] : _live) {
            if (live == item) {
                _remeasure.insert(row);
                _schedule();
                return;
            }
        }
    });
    _live[row] = item;
    return item;
}

void TranscriptView::_pass()
{
    const int width = viewport()->width() - 2 * sidePadding;
    const qsizetype rows = qsizetype(_heights.size());
    // Without room for the rows nothing is laid out, and the dirty rows stay queued for a later
    // pass.
    if (width <= 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int visible = viewport()->height();

    // Where the reader is, so that heights changing above it do not move what they read.
    _ensureTops();
    qsizetype anchorRow = -1;
    qint64 anchorOffset = 0;
    if (!_follow && rows > 0) {
        anchorRow = _rowAt(bar->value());
        // The distance from the scroll position to the row's top. With the top at 500 and the bar
        // at 530 it is -30; if rows above grow by 80, the top is 580 and the bar goes to 610, so
        // the same text stays in place.
        anchorOffset = _tops[anchorRow] - bar->value();
    }

    if (width != _width) {
        _width = width;
        for (qsizetype row = 0; row < rows; ++row) {
            // Live rows keep their height until they are measured below; for the others, the old
            // height belongs to another width.
            if (!_live.count(row))
                _heights[row] = _estimate(row, width);
        }
        // The heights were written directly, not through _setHeight(), so all tops must be marked
        // stale here.
        _validTops = 0;
        for (const auto& [row, item] : _live)
            _remeasure.insert(row);
    }
    for (const qsizetype row : _dirty) {
        if (row >= rows)
            continue;
        if (TranscriptItem* item = itemAt(row)) {
            // Only a live item needs the new entry. A row without one reads the current entry when
            // its item is created.
            item->setEntry(_model.entry(row));
            _remeasure.insert(row);
        } else {
            _setHeight(row, _estimate(row, width));
        }
    }
    _dirty.clear();
    for (const qsizetype row : _remeasure) {
        if (TranscriptItem* item = itemAt(row)) {
            if (item->width() != width)
                item->resize(width, item->height());
            _setHeight(row, item->heightForWidth(width));
        }
    }
    _remeasure.clear();

    qsizetype first = 0;
    qsizetype last = -1;
    // Real heights replace estimates as items are made, which shifts the tops and may bring other
    // rows into range, so the steps repeat until no height changes. Four rounds bound the work.
    for (int round = 0; round < 4; ++round) {
        _ensureTops();
        const qint64 total = _tops[rows] + endPadding;
        // Setting the range or value calls scrollContentsBy() at once. The flag stops that from
        // starting a pass inside this one and from taking the move for the user's scrolling.
        _adjusting = true;
        bar->setRange(0, int(std::max<qint64>(0, total - visible)));
        bar->setPageStep(visible);
        bar->setSingleStep(48);
        if (_follow)
            bar->setValue(bar->maximum());
        else if (anchorRow >= 0 && anchorRow < rows)
            bar->setValue(int(_tops[anchorRow] - anchorOffset));
        _adjusting = false;
        if (rows == 0)
            break;
        // Rows are built a margin beyond both edges, so that short scrolls find their widgets
        // ready. A negative position falls to row 0.
        first = _rowAt(bar->value() - margin);
        last = _rowAt(qint64(bar->value()) + visible + margin);
        bool changed = false;
        for (qsizetype row = first; row <= last; ++row) {
            if (itemAt(row))
                continue;
            TranscriptItem* item = _create(row);
            // The y of 0 is temporary, as _place() sets the real position. The height is at least
            // 1 because an estimate can be 0.
            item->setGeometry(sidePadding, 0, width, std::max(1, _heights[row]));
            const int height = item->heightForWidth(width);
            if (height != _heights[row]) {
                _setHeight(row, height);
                changed = true;
            }
        }
        if (!changed)
            break;
    }

    // Items out of sight go, unless they hold the focus or wait for a decision.
    QWidget* focus = QApplication::focusWidget();
    for (auto it = _live.begin(); it != _live.end();) {
        TranscriptItem* item = it->second;
        const bool inSight = it->first >= first && it->first <= last;
        if (!inSight && !item->keepAlive() && !(focus && item->isAncestorOf(focus))) {
            // The row keeps its measured height in _heights, so removing the widget does not move
            // the rest of the transcript.
            delete item;
            it = _live.erase(it);
        } else {
            ++it;
        }
    }
    _place();
    _chainFocus();
    _placeJump();
}

void TranscriptView::_place()
{
    const int scroll = verticalScrollBar()->value();
    for (const auto& [row, item] : _live) {
        // Items kept alive out of sight are placed too, at positions outside the viewport.
        const QRect geometry(sidePadding, int(_tops[row] - scroll), _width, _heights[row]);
        if (item->geometry() != geometry)
            item->setGeometry(geometry);
        // Rows of height 0, such as a blank reply, are hidden.
        item->setVisible(_heights[row] > 0);
    }
}

void TranscriptView::_chainFocus()
{
    // Widgets made later join the focus chain at its end; put the buttons back in reading order.
    QWidget* previous = _jump;
    for (const auto& [row, item] : _live) {
        for (QWidget* child : item->findChildren<QWidget*>()) {
            if (child->focusPolicy() & Qt::TabFocus) {
                QWidget::setTabOrder(previous, child);
                previous = child;
            }
        }
    }
    if (_focusAfter && previous != _jump)
        QWidget::setTabOrder(previous, _focusAfter);
}

void TranscriptView::_placeJump()
{
    QScrollBar* bar = verticalScrollBar();
    // Uses the same slack of 2 pixels as scrollContentsBy(): with a maximum of 1000, the button
    // shows at 997 and not at 998, where following resumes.
    const bool show = !_follow && bar->maximum() > 0 && bar->value() < bar->maximum() - 2;
    const QRect area = viewport()->geometry();
    _jump->move(area.right() - jumpSize - sidePadding, area.bottom() - jumpSize - 10);
    _jump->setVisible(show);
    // The button is a sibling of the viewport, not its child, so it does not scroll with the rows
    // and must be raised to stay above them.
    if (show)
        _jump->raise();
}

void TranscriptView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Runs at once rather than on the timer, so the rows fit the new size before the next paint.
    layoutNow();
}

void TranscriptView::scrollContentsBy(int, int)
{
    if (_adjusting)
        return;
    QScrollBar* bar = verticalScrollBar();
    // Scrolling up stops following, and coming back within 2 pixels of the end resumes it. This
    // must be settled before layoutNow(), which uses it to choose between the end and the row
    // being read.
    _follow = bar->value() >= bar->maximum() - 2;
    layoutNow();
}

} // namespace Tavrin::Agent
